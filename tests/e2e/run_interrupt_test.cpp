// Interrupts from outside while a command runs: SIGINT, SIGTERM and SIGHUP
// stop the run as a parent's stop request does (no target replaced, no
// temporary file left, no error pause); a run that cannot stop ends the
// process after a grace, or at a second interrupt, with 128 plus the signal.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/pipe_runner.h"

namespace {

using ductest::Has;
using ductest::WaitUntil;
using ductest::RunResult;
using ductest::Sandbox;
using Clock = std::chrono::steady_clock;

// The names in the sandbox that look like a temporary file of a writer.
std::string TemporaryFiles(const Sandbox& box)
{
    std::string found;
    for (const auto& entry : std::filesystem::directory_iterator(box.Dir())) {
        const std::string name = entry.path().filename().string();
        if (name.find("TEMP") != std::string::npos)
            found += name + " ";
    }
    return found;
}

// The process holds a file of the folder that has no name yet: a writer's
// new content before its commit.
bool HasUnnamedFile(int pid, const std::string& folder)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (target.rfind(folder, 0) == 0 && target.size() > 10 && target.compare(target.size() - 10, 10, " (deleted)") == 0)
            return true;
    }
    return false;
}

void WriteBigFile(const Sandbox& box, int lines)
{
    std::ofstream out(box.Path("big.txt"));
    for (int i = 1; i <= lines; ++i)
        out << i << '\n';
}

// Runs `program` in the sandbox on a thread of its own, waits for the pid
// that its gen stage writes, and returns that pid; 0 when none came (the
// thread is then joined).
int StartAndTakePid(Sandbox& box, const std::string& program, RunResult& result, std::thread& runner)
{
    runner = std::thread([&box, &result, program] { result = box.Run(program); });
    if (!WaitUntil([&] { return box.Exists("pid") && !box.ReadFile("pid").empty(); }, std::chrono::seconds(30))) {
        runner.join();
        return 0;
    }
    return std::atoi(box.ReadFile("pid").c_str());
}

const char* kTrapHalt = "signal on halt\n";
const char* kSayRc = "say 'rc' rc\nexit 0\nhalt:\nsay 'halted rc' rc\nexit 0\n";

TEST(RunInterrupt, EachSignalStopsTheRunAndKeepsTheTarget)
{
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        Sandbox box;
        WriteBigFile(box, 3000000);
        box.WriteFile("target.txt", "old\n");
        const std::string program = std::string(kTrapHalt) +
                                    "address RXPIPE 'PIPE (end ?) < big.txt | pass | locate /9/ | pass | > target.txt ? "
                                    "gen 1 PIDFILE pid | sink'\n" +
                                    kSayRc;
        RunResult r;
        std::thread runner;
        const int pid = StartAndTakePid(box, program, r, runner);
        ASSERT_GT(pid, 0) << r.err;
        const auto sent = Clock::now();
        kill(pid, signal);
        runner.join();
        const auto took = Clock::now() - sent;
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(0, r.signal) << r.err;
        EXPECT_EQ(0, r.exitCode) << r.err;
        // The run was stopped, and the program saw it as a halt.
        EXPECT_TRUE(Has(r.out, "halted rc 3")) << r.out << r.err;
        EXPECT_TRUE(box.ReadFile("target.txt") == "old\n");
        EXPECT_EQ("", TemporaryFiles(box));
        EXPECT_LT(took, std::chrono::seconds(1));
    }
}

// The stop and the commit of a target exclude each other: a stop that comes
// while a stage holds the run before its end keeps the old target and is
// reported; one that comes after the target was replaced leaves the run's
// result as it was. A program that does not trap the halt ends with 128 plus
// the signal only when the run was stopped.
TEST(RunInterrupt, TheResultAgreesWithTheTargetOnEitherSideOfTheCommit)
{
    struct Case {
        const char* name;
        const char* spec;
        bool committed;       // the signal is sent once the target was replaced
        const char* trapped;  // what a program that traps HALT says
        int untrapped;        // the exit code of one that does not
    };
    const Case cases[] = {
        {"before the commit", "(end ?) script ; out 0 new ; sleep 20000 | > target.txt ? gen 1 PIDFILE pid | sink",
         false, "halted rc 3\n", 128 + SIGINT},
        {"after the commit", "(end ?) literal /new/ | > target.txt ? gen 1 PIDFILE pid | script ; sleep 20000", true,
         "halted rc 0\n", 0},
    };
    for (const Case& c : cases) {
        for (bool trap : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (trap ? ", trapped" : ", untrapped"));
            Sandbox box;
            box.WriteFile("target.txt", "old\n");
            const std::string command = std::string("address RXPIPE 'PIPE ") + c.spec + "'\n";
            const std::string program = trap ? kTrapHalt + command + kSayRc : command;
            RunResult r;
            std::thread runner;
            const int pid = StartAndTakePid(box, program, r, runner);
            ASSERT_GT(pid, 0) << r.err;
            if (c.committed)
                EXPECT_TRUE(WaitUntil([&] { return box.ReadFile("target.txt") != "old\n"; }, std::chrono::seconds(10)));
            else
                EXPECT_TRUE(WaitUntil([&] { return HasUnnamedFile(pid, box.Path("")); }, std::chrono::seconds(10)));
            kill(pid, SIGINT);
            runner.join();
            EXPECT_FALSE(r.timedOut);
            EXPECT_EQ(trap ? 0 : c.untrapped, r.exitCode) << r.err;
            EXPECT_EQ(trap ? c.trapped : "", r.out) << r.err;
            EXPECT_EQ(c.committed, box.ReadFile("target.txt") != "old\n");
            EXPECT_EQ("", TemporaryFiles(box));
        }
    }
}

// Each interrupt, in a run or in the program's own clauses, halts a program
// that does not trap it with its own exit code; nothing reaches standard
// output.
TEST(RunInterrupt, AnUntrappedHaltEndsWith128PlusTheSignal)
{
    const char* const programs[] = {
        "address RXPIPE 'PIPE (end ?) literal x | > target.txt | script ; sleep 20000 ? gen 1 PIDFILE pid | sink'\n"
        "say 'not here'\n",
        // A loop that calls out (ThreadSanitizer hands a signal over only then).
        "address RXPIPE 'PIPE gen 1 PIDFILE pid | sink'\ndo forever\n  call lineout 'busy.txt', 'x'\n"
        "  call lineout 'busy.txt'\nend\n",
    };
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
    for (const char* program : programs) {
        SCOPED_TRACE(std::to_string(signal) + " " + program);
        Sandbox box;
        box.WriteFile("target.txt", "old\n");
        RunResult r;
        std::thread runner;
        const int pid = StartAndTakePid(box, program, r, runner);
        ASSERT_GT(pid, 0) << r.err;
        kill(pid, signal);
        runner.join();
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(128 + signal, r.exitCode) << r.err;
        EXPECT_EQ("", r.out);
        EXPECT_EQ("old\n", box.ReadFile("target.txt"));
    }
}

// A stage that computes without calling the engine holds the carrier: the
// process ends after the grace, or at once at a second interrupt, and
// removes the temporary file of the writer that waits behind it.
TEST(RunInterrupt, ARunThatCannotStopEndsTheProcess)
{
    struct Case {
        const char* name;
        bool twice;
        int status;
        std::chrono::milliseconds least, most;
    };
    const Case cases[] = {
        {"grace", false, 128 + SIGTERM, std::chrono::milliseconds(4500), std::chrono::milliseconds(8000)},
        {"second interrupt", true, 128 + SIGINT, std::chrono::milliseconds(0), std::chrono::milliseconds(1500)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        box.WriteFile("target.txt", "old\n");
        const std::string program = "address RXPIPE 'PIPE (end ?) literal x | > target.txt | script ; sleep 300 ; spin 30000 ? "
                                    "gen 1 PIDFILE pid | sink'\nsay 'rc' rc\n";
        RunResult r;
        std::thread runner;
        const int pid = StartAndTakePid(box, program, r, runner);
        ASSERT_GT(pid, 0) << r.err;
        // The writer has its (unnamed) new file open once its record is on offer.
        EXPECT_TRUE(WaitUntil([&] { return HasUnnamedFile(pid, box.Path("")); }, std::chrono::seconds(10)));
        const auto sent = Clock::now();
        kill(pid, c.twice ? SIGINT : SIGTERM);
        if (c.twice) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            kill(pid, SIGINT);
        }
        runner.join();
        const auto took = Clock::now() - sent;
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(c.status, r.exitCode) << r.err;
        EXPECT_GE(took, c.least);
        EXPECT_LT(took, c.most);
        EXPECT_EQ("old\n", box.ReadFile("target.txt"));
        EXPECT_EQ("", TemporaryFiles(box));
    }
}

// Ctrl-C typed at the terminal during a long run: it stops promptly, the
// target stays byte for byte, no temporary file is left and there is no
// error pause.
TEST(RunInterrupt, CtrlCUnderATerminal)
{
    Sandbox box;
    box.SetTimeout(std::chrono::seconds(30));
    WriteBigFile(box, 3000000);
    box.WriteFile("target.txt", "old\n");
    const std::string program = "address RXPIPE 'PIPE (end ?) < big.txt | pass | locate /9/ | pass | > target.txt ? "
                                "literal /going/ | console'\nsay 'rc' rc\n";
    const auto start = Clock::now();
    RunResult r = box.RunPty(program, {{"going", "\x03"}});
    const auto took = Clock::now() - start;
    EXPECT_FALSE(r.timedOut) << r.out;
    EXPECT_EQ(128 + SIGINT, r.exitCode) << r.out;
    EXPECT_TRUE(Has(r.out, "PIPE has terminated with RC: 3")) << r.out;
    EXPECT_FALSE(Has(r.out, "press enter")) << r.out;
    EXPECT_TRUE(box.ReadFile("target.txt") == "old\n");
    EXPECT_EQ("", TemporaryFiles(box));
    EXPECT_LT(took, std::chrono::seconds(5));
}

// A hang-up of the terminal while the console or the trace prompt waits for
// input is a stop: what was typed replaces no target, and the SIGHUP that
// comes with it gives the exit code.
TEST(RunInterrupt, AHangUpWhileWaitingForInputKeepsTheTarget)
{
    struct Case {
        const char* name;
        const char* spec;
        std::vector<ductest::PtyStep> steps;
    };
    const Case cases[] = {
        {"console", "console | > target.txt",
         {{"console ?: ", "typed\n\n"}, {"console ?: ", "", false, true}}},
        {"trace prompt", "(trace on) literal /x/ | > target.txt", {{"trace ?: ", "", false, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        box.SetTimeout(std::chrono::seconds(20));
        box.WriteFile("target.txt", "old\n");
        RunResult r = box.RunPty(std::string("address RXPIPE 'PIPE ") + c.spec + "'\nsay 'not here'\n", c.steps);
        EXPECT_FALSE(r.timedOut) << r.out;
        EXPECT_EQ(128 + SIGHUP, r.exitCode) << r.out;
        EXPECT_EQ("old\n", box.ReadFile("target.txt"));
        EXPECT_EQ("", TemporaryFiles(box));
    }
}

}  // namespace
