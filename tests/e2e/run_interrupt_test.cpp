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
    EXPECT_TRUE(Has(r.out, "PIPE has terminated with RC: 3")) << r.out;
    EXPECT_FALSE(Has(r.out, "press enter")) << r.out;
    EXPECT_TRUE(box.ReadFile("target.txt") == "old\n");
    EXPECT_EQ("", TemporaryFiles(box));
    EXPECT_LT(took, std::chrono::seconds(5));
}

}  // namespace
