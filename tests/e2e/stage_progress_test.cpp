// progress through pipe: a report line after every n records, in place of the
// records or on the secondary output beside them, its time and count, and the
// refused operands.
#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/stage_table.h"

namespace {

using ductest::Has;
using ductest::Lines;
using ductest::PipeRun;
using ductest::RunPipe;
using ductest::Sandbox;
using ductest::NetRun;
using ductest::RunNet;

// Every local HH:MM:SS from `from` to `to`.
std::set<std::string> ClockTimes(time_t from, time_t to)
{
    std::set<std::string> times;
    for (time_t at = from; at <= to; ++at) {
        std::tm local{};
        localtime_r(&at, &local);
        char text[16];
        strftime(text, sizeof text, "%H:%M:%S", &local);
        times.insert(text);
    }
    return times;
}

// Checks that each line is a time of the run, a blank and the count expected.
void CheckReports(const std::vector<std::string>& lines, const std::vector<std::string>& counts, time_t from,
                  time_t to)
{
    const std::set<std::string> times = ClockTimes(from, to);
    ASSERT_EQ(counts.size(), lines.size());
    const std::regex form("([0-9][0-9]:[0-9][0-9]:[0-9][0-9]) ([0-9]+)");
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, form));
        EXPECT_EQ(1u, times.count(m[1].str()));
        EXPECT_EQ(counts[i], m[2].str());
    }
}

TEST(ProgressStage, ReportsReplaceTheRecordsOnOneOutput)
{
    struct Case {
        const char* spec;
        int records;
        std::vector<std::string> counts;
    } cases[] = {
        // No line for the last incomplete batch.
        {"progress 2", 5, {"2", "4"}},
        {"progress 1", 3, {"1", "2", "3"}},
        {"progress 5", 4, {}},
        {"progress 3", 0, {}},
        {"progress", 2500, {"1000", "2000"}},
        {"progress 2147483647", 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        Sandbox box;
        const time_t from = time(nullptr);
        PipeRun run = RunPipe(box, "gen " + std::to_string(c.records) + " | " + c.spec + " | sink FILE out");
        const time_t to = time(nullptr);
        EXPECT_EQ(0, run.rc) << run.result.err;
        EXPECT_EQ("", run.result.err);
        CheckReports(Lines(box.ReadFile("out")), c.counts, from, to);
    }
}

TEST(ProgressStage, SecondaryOutputTakesTheReportsAndTheRecordsPassOn)
{
    Sandbox box;
    const time_t from = time(nullptr);
    PipeRun run = RunPipe(box, "(end ?) gen 5 PREFIX r | p: progress 2 | sink FILE out0 ? p: | sink FILE out1");
    const time_t to = time(nullptr);
    EXPECT_EQ(0, run.rc) << run.result.err;
    EXPECT_EQ("r1\nr2\nr3\nr4\nr5\n", box.ReadFile("out0"));
    CheckReports(Lines(box.ReadFile("out1")), {"2", "4"}, from, to);
}

TEST(ProgressStage, EndsWhenItsReaderLeaves)
{
    // The reader takes one report and leaves: the stage stops reading, so
    // the generator is refused rather than drained.
    Sandbox box;
    PipeRun run = RunPipe(box, "gen forever LOG log | progress 3 | script read 0 ; severin 0");
    EXPECT_EQ(0, run.rc) << run.result.err;
    EXPECT_TRUE(Has(box.ReadFile("log"), "gen refused")) << box.ReadFile("log");
}

TEST(ProgressStage, RefusedOperands)
{
    stagetable::CheckRefusals("progress", {
        {"0", 2052, "2052IE: Invalid integer: 0, unsigned value in the range: 1 to 2147483647, expected."},
        {"-1", 2052, "2052IE: Invalid integer: -1, unsigned value in the range: 1 to 2147483647, expected."},
        {"2147483648", 2052, "2052IE: Invalid integer: 2147483648, unsigned value in the range: 1 to 2147483647, expected."},
        {"x", 2061, "2061IE: Invalid argument: 'x', unsigned integer expected."},
        {"5x", 2062, "2062IE: Invalid argument, non numeric character(s) in: '5x', unsigned integer expected."},
        {"2 3", 2033, "2033IE: Unexpected argument: '3'."},
    });
}

}  // namespace
