// Running pipelines of the test plug-ins through pipe: the start barrier,
// the record hand-off, the end of a run and every way a run is cut short.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "tests/harness/pipe_runner.h"
#include "port/holder.h"
#include "port/text.h"

namespace {

using ductest::PipeRun;
using ductest::RunPipe;
using ductest::Lines;
using ductest::Has;

using ductest::RunResult;
using ductest::Sandbox;

std::string Numbers(int from, int to)
{
    std::string text;
    for (int i = from; i <= to; ++i)
        text += std::to_string(i) + "\n";
    return text;
}

// The position of a line in a log; fails the test when it is missing.
size_t Position(const std::vector<std::string>& log, const std::string& line)
{
    auto it = std::find(log.begin(), log.end(), line);
    EXPECT_NE(log.end(), it) << "missing log line: " << line;
    return static_cast<size_t>(it - log.begin());
}

TEST(RunHandOff, EachRecordHoldsTheSourceUntilTheLastPeekerReleasesIt)
{
    Sandbox box;
    auto run = RunPipe(box, "gen 20 LOG log | pass LOG log | pass LOG log | sink FILE out LOG log");
    ASSERT_EQ(0, run.rc) << run.result.err;
    EXPECT_EQ(Numbers(1, 20), box.ReadFile("out"));
    std::vector<std::string> log = Lines(box.ReadFile("log"));
    for (int i = 1; i <= 20; ++i) {
        const std::string n = std::to_string(i);
        const size_t done = Position(log, "gen done " + n);
        // Both peekers have the record and the second has written it on
        // before the source's Output returns.
        EXPECT_LT(Position(log, "pass1 peek " + n), done);
        EXPECT_LT(Position(log, "pass2 peek " + n), done);
        EXPECT_LT(Position(log, "pass1 release " + n), done);
        EXPECT_LT(Position(log, "pass2 release " + n), done);
        if (i < 20) {
            // Only one record is in flight: the next is offered after that.
            EXPECT_GT(Position(log, "gen out " + std::to_string(i + 1)), done);
            EXPECT_GT(Position(log, "pass1 peek " + std::to_string(i + 1)), Position(log, "pass1 release " + n));
        }
    }
}

TEST(RunHandOff, EndOfFileAndSeverCases)
{
    struct Case {
        const char* spec;
        std::vector<std::string> expected;  // lines the log must hold
    };
    const Case cases[] = {
        // An output that was never connected, or does not exist, refuses at once.
        {"script LOG log ; out 0 a ; out 5 b", {"s0.0 out 0 a -> false", "s0.0 out 5 b -> false"}},
        // A reader that ends while its writer waits: the offer is not taken.
        {"gen 5 LOG log | script LOG log ; sleep 200", {"gen out 1", "gen refused 1"}},
        // A writer that ends while its reader waits: end of file, and again at once.
        {"script LOG log ; sleep 200 | sink LOG log AGAIN", {"sink eof", "sink again false"}},
        // Severing an output: its reader sees end of file; the writer's open
        // count goes down, the reader's stays.
        {"script LOG log ; severout 0 ; counts | script LOG log ; read 0 ; counts",
         {"s0.0 counts -> in 0 out 0", "s0.1 read 0 -> false", "s0.1 counts -> in 1 out 0"}},
        // Severing an input: its writer's offer fails.
        {"script LOG log ; out 0 a | script LOG log ; severin 0", {"s0.0 out 0 a -> false"}},
        // The partner tests see a waiting reader (on any input) and a waiting writer.
        {"script LOG log ; waitout 0 ; out 0 hello | script LOG log ; readany",
         {"s0.0 waitout 0 -> true", "s0.0 out 0 hello -> true", "s0.1 readany -> true hello"}},
        {"script LOG log ; out 0 abc | script LOG log ; waitin 0 ; peek 0 ; release 0",
         {"s0.1 waitin 0 -> true", "s0.1 peek 0 -> true abc", "s0.1 release 0 -> true", "s0.0 out 0 abc -> true"}},
        // Every input of an any-reader severed: end of file for both calls.
        {"(end ?) x: script LOG log ; sleep 300 ; readany ; peekany ? script LOG log ; severout 0 | x: ? "
         "script LOG log | x: ? script LOG log ; sleep 50 | x:",
         {"s0.0 readany -> false", "s0.0 peekany -> -1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        Sandbox box;
        auto run = RunPipe(box, c.spec);
        EXPECT_EQ(0, run.rc) << run.result.err;
        std::vector<std::string> log = Lines(box.ReadFile("log"));
        for (const std::string& line : c.expected)
            EXPECT_NE(log.end(), std::find(log.begin(), log.end(), line)) << "missing: " << line << "\n"
                                                                           << box.ReadFile("log");
    }
}

TEST(RunHandOff, ChainOfSixtyFiveStages)
{
    Sandbox box;
    std::string spec = "gen 200";
    for (int i = 0; i < 63; ++i)
        spec += " | pass";
    spec += " | sink FILE out";
    auto run = RunPipe(box, spec);
    EXPECT_EQ(0, run.rc) << run.result.err;
    EXPECT_EQ(Numbers(1, 200), box.ReadFile("out"));
}

TEST(RunHandOff, RecordOfTheMaximumLengthPassesOneByteMoreStopsTheRun)
{
    Sandbox box;  // MaxRecLength 65536
    auto fits = RunPipe(box, "gen 2 LEN 65536 | pass | sink FILE out");
    EXPECT_EQ(0, fits.rc) << fits.result.err;
    std::vector<std::string> got = Lines(box.ReadFile("out"));
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(65536u, got[0].size());

    Sandbox over;
    auto run = RunPipe(over, "(end ?) gen 1 LEN 65537 | pass | sink FILE out ? gen forever | sink");
    EXPECT_EQ(2072, run.rc) << run.result.err;
    EXPECT_TRUE(Has(run.result.err, "2072")) << run.result.err;
    EXPECT_TRUE(Has(run.result.err, "exceeds the maximum allowed length of: 65536")) << run.result.err;
    EXPECT_EQ("", over.ReadFile("out"));
}

TEST(RunHandOff, AnyInputReadOverAHundredLabelInputsDeliversEveryRecordOnce)
{
    for (const char* mode : {"ANY", "PEEKANY"}) {
        SCOPED_TRACE(mode);
        Sandbox box;
        std::string spec = std::string("(end ?) x: sink FILE out ") + mode;
        std::set<std::string> expected;
        for (int g = 1; g <= 100; ++g) {
            spec += " ? gen 10 PREFIX g" + std::to_string(g) + "- | x:";
            for (int i = 1; i <= 10; ++i)
                expected.insert("g" + std::to_string(g) + "-" + std::to_string(i));
        }
        auto run = RunPipe(box, spec);
        ASSERT_EQ(0, run.rc) << run.result.err;
        std::vector<std::string> got = Lines(box.ReadFile("out"));
        EXPECT_EQ(1000u, got.size());
        std::set<std::string> seen;
        for (std::string line : got) {
            if (std::string(mode) == "PEEKANY") {
                // input:record, the input being the gen's pipeline number.
                size_t colon = line.find(':');
                ASSERT_NE(std::string::npos, colon) << line;
                std::string record = line.substr(colon + 1);
                EXPECT_EQ(line.substr(0, colon), record.substr(1, record.find('-') - 1)) << line;
                line = record;
            }
            EXPECT_TRUE(seen.insert(line).second) << "twice: " << line;
        }
        EXPECT_EQ(expected, seen);
    }
}

TEST(RunBarrier, RefusedOperandRunsNoStage)
{
    Sandbox box;
    auto run = RunPipe(box, "gen 3 LOG log | refuse some words | sink LOG log");
    EXPECT_EQ(2033, run.rc) << run.result.err;
    EXPECT_TRUE(Has(run.result.err, "2033")) << run.result.err;
    EXPECT_TRUE(Has(run.result.err, "some words")) << run.result.err;
    // Nothing ran, and no stream was checked.
    EXPECT_FALSE(box.Exists("log"));
    EXPECT_FALSE(Has(run.result.err, "1024")) << run.result.err;
}

TEST(RunBarrier, SlowParseHoldsEveryStageAtTheBarrier)
{
    Sandbox box;
    auto run = RunPipe(box, "(end ?) gen 30 | slowparse 400 | x: sink FILE out ANY ? gen 5 PREFIX b | x:");
    EXPECT_EQ(0, run.rc) << run.result.err;
    std::vector<std::string> got = Lines(box.ReadFile("out"));
    EXPECT_EQ(35u, got.size());
}

TEST(RunBarrier, RecordCallsFromASecondThreadOfTheStage)
{
    Sandbox box;
    auto run = RunPipe(box, "gen 50 | twothread | twothread | sink FILE out");
    EXPECT_EQ(0, run.rc) << run.result.err;
    EXPECT_EQ(Numbers(1, 50), box.ReadFile("out"));
}

TEST(RunReturnCodes, WhatEachStageResultDoesToTheRun)
{
    struct Case {
        const char* spec;
        long long rc;
        const char* out;  // what the sink got, or null when not checked
    };
    const Case cases[] = {
        // 12 ends only its own stage: the other pipeline runs to its end.
        {"(end ?) gen 3 | retcode 12 | sink ? gen 5 | pass | sink FILE out", 12, "1\n2\n3\n4\n5\n"},
        // 4 stops every stage, even one that would run for ever.
        {"(end ?) gen forever | pass | sink ? retcode 4", 4, nullptr},
        // Compared unsigned: -1 outranks every positive code.
        {"(end ?) gen 3 | retcode -1 | sink ? gen forever | retcode 3", 4294967295LL, nullptr},
        {"gen 4 | retcode 0 | sink FILE out", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        Sandbox box;
        auto run = RunPipe(box, c.spec);
        EXPECT_EQ(c.rc, run.rc) << run.result.err;
        EXPECT_FALSE(run.result.timedOut);
        if (c.out != nullptr) {
            EXPECT_EQ(c.out, box.ReadFile("out"));
        }
    }
}

TEST(RunReturnCodes, PluginWithoutBeginStage)
{
    Sandbox box;
    auto run = RunPipe(box, "gen forever | nobegin | sink");
    EXPECT_EQ(1020, run.rc) << run.result.err;
    EXPECT_FALSE(run.result.timedOut);
    EXPECT_TRUE(Has(run.result.err, "nobegin.so' is not a valid Ductora stage DLL.")) << run.result.err;
}

TEST(RunStop, TwoStagesWaitingOnEachOtherAreDumpedAsAStall)
{
    Sandbox box;
    auto run = RunPipe(box, "a: pass IN 1 | pass | a:");
    EXPECT_EQ(1005, run.rc) << run.result.err;
    const std::string& err = run.result.err;
    size_t at = err.find("1005: Stall detected, writing dump to: STALL-");
    ASSERT_NE(std::string::npos, at) << err;
    std::string name = err.substr(err.find("STALL-", at));
    name = name.substr(0, name.find('\n'));
    ASSERT_EQ(".txt", name.substr(name.size() - 4)) << name;
    // The pid, then the time in milliseconds in a field of 10 or more.
    const std::string digits = name.substr(6, name.size() - 10);
    EXPECT_EQ(std::string::npos, digits.find_first_not_of("0123456789")) << name;
    ASSERT_TRUE(box.Exists(name)) << name;
    std::vector<std::string> dump = Lines(box.ReadFile(name));
    auto line = [&](const std::string& start) {
        for (const std::string& l : dump)
            if (l.compare(0, start.size(), start) == 0)
                return l;
        return std::string("(none) ") + start;
    };
    EXPECT_EQ("a: pass IN 1 | pass | a:", dump.at(3));
    EXPECT_EQ(std::string(120, '*').replace(0, 14, "*** Pipeline *"), dump.at(1));
    // Each stage waits for the other; the time it started is blanked out.
    const std::string stage0 = line("0     PASS");
    ASSERT_GE(stage0.size(), 37u);
    const std::string started = stage0.substr(18, 19);
    EXPECT_EQ(started.size(), std::string("26/12/2026-02:10:56").size());
    EXPECT_EQ('/', started[2]);
    EXPECT_EQ('-', started[10]);
    EXPECT_EQ(':', started[16]);
    auto blanked = [](std::string text) { return text.replace(18, 19, std::string(19, ' ')); };
    EXPECT_EQ(std::string("0     ") + "PASS        " + std::string(40, ' ') + "Read-Pending  " + "1               " +
                  "0         " + "1      " + "0    ",
              blanked(stage0));
    EXPECT_EQ(std::string("1     ") + "PASS        " + std::string(40, ' ') + "Read-Pending  " + "0               " +
                  "0         " + "0      " + "0    ",
              blanked(line("1     PASS")));
    EXPECT_EQ("0         0              input   1       Connected     0                          0      1       0",
              line("0         0              input   1"));
}

TEST(RunStop, StopMarkerEndsARunningChild)
{
    Sandbox box;
    box.SetTimeout(std::chrono::seconds(60));
    PipeRun run;
    std::thread child([&] { run = RunPipe(box, "gen forever PIDFILE pid | pass | sink"); });
    // The child writes its pid once its stages run.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string pid;
    while (pid.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (box.Exists("pid"))
            pid = box.ReadFile("pid");
    }
    ASSERT_FALSE(pid.empty());
    setenv("XDG_RUNTIME_DIR", box.Path("run").c_str(), 1);
    port::Marker stop;
    EXPECT_EQ(0, stop.Create(port::Format("PIPEStopLock%.5d", std::atoi(pid.c_str()))));
    child.join();
    EXPECT_EQ(3, run.rc) << run.result.err;
    EXPECT_FALSE(run.result.timedOut);
}

}  // namespace
