// The hole stage through pipe: it takes every record of every input, ends
// only when none is connected any longer, and writes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/pipe_runner.h"

namespace {

using ductest::PipeRun;
using ductest::RunPipe;
using ductest::Lines;
using ductest::Has;

using ductest::RunResult;
using ductest::Sandbox;

TEST(HoleStage, EndsOnlyWhenEveryInputHasEnded)
{
    // Input 0 ends at once; input 1 writes its record late. The reader of the
    // hole's output learns of its end only after that record was taken.
    Sandbox box;
    PipeRun run = RunPipe(box,
                          "(end ?) gen 1 LOG log | h: hole | script LOG log ; read 0"
                          " ? script LOG log ; sleep 300 ; out 0 late | h:");
    EXPECT_FALSE(run.result.timedOut);
    EXPECT_EQ(0, run.rc) << run.result.err;
    std::vector<std::string> log = Lines(box.ReadFile("log"));
    auto at = [&](const std::string& line) {
        auto it = std::find(log.begin(), log.end(), line);
        EXPECT_NE(log.end(), it) << "missing: " << line << "\n" << box.ReadFile("log");
        return it - log.begin();
    };
    EXPECT_LT(at("gen done 1"), at("s1.0 sleep 300"));
    // The late record was consumed, and the hole wrote nothing.
    EXPECT_LT(at("s1.0 out 0 late -> true"), at("s0.2 read 0 -> false"));
}

TEST(HoleStage, ConsumesEveryRecordOfFourInputs)
{
    Sandbox box;
    PipeRun run = RunPipe(box,
                          "(end ?) gen 500 LOG log PREFIX a | h: hole ? gen 300 LOG log2 | h:"
                          " ? gen 200 LOG log3 | h: ? gen 1 LOG log4 | h:");
    EXPECT_FALSE(run.result.timedOut);
    EXPECT_EQ(0, run.rc) << run.result.err;
    EXPECT_EQ("", run.result.err);
    const std::pair<const char*, const char*> ends[] = {
        {"log", "gen done 500"}, {"log2", "gen done 300"}, {"log3", "gen done 200"}, {"log4", "gen done 1"}};
    for (const auto& [file, last] : ends) {
        const std::string log = box.ReadFile(file);
        EXPECT_TRUE(Has(log, std::string(last) + "\n")) << file << "\n" << log;
        EXPECT_FALSE(Has(log, "refused")) << file;
    }
}

TEST(HoleStage, OperandsAreRefused)
{
    Sandbox box;
    PipeRun run = RunPipe(box, "gen 3 LOG log | hole x  y");
    EXPECT_EQ(2033, run.rc) << run.result.err;
    EXPECT_TRUE(Has(run.result.err, "PIPE: Pipe(0),Stage(1),Type(HOLE): 2033IE: Unexpected argument: 'x  y'."))
        << run.result.err;
    EXPECT_FALSE(box.Exists("log"));  // nothing ran
}

TEST(HoleStage, NeedsItsInput)
{
    Sandbox box;
    PipeRun run = RunPipe(box, "hole | sink FILE out");
    EXPECT_FALSE(run.result.timedOut);
    EXPECT_EQ(1024, run.rc) << run.result.err;
    EXPECT_TRUE(Has(run.result.err, "Pipe(0),Stage(0),Type(HOLE): The stage requires a primary input stream."))
        << run.result.err;
    EXPECT_FALSE(box.Exists("out"));
}

}  // namespace
