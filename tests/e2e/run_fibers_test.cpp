// The stages of a run share the command's thread as fibers: a long chain
// costs one stack each, a wait parks only its own stage, plain threads of a
// stage still move records, and a stop reaches every parked stage.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "port/consolemutex.h"
#include "port/holder.h"
#include "port/text.h"
#include "tests/harness/pipe_runner.h"

namespace {

using ductest::Has;
using ductest::WaitUntil;
using ductest::Lines;
using ductest::PipeRun;
using ductest::RunPipe;
using ductest::RunResult;
using ductest::Sandbox;
using Clock = std::chrono::steady_clock;

std::string Numbers(int from, int to)
{
    std::string text;
    for (int i = from; i <= to; ++i)
        text += std::to_string(i) + "\n";
    return text;
}

// Waits until `done` is true, at most `limit`.
// Asks the run of the child whose pid is in the sandbox's file `pidFile` to stop, as a parent does.
void RequestStop(Sandbox& box, const std::string& pidFile, port::Marker& marker)
{
    setenv("XDG_RUNTIME_DIR", box.Path("run").c_str(), 1);
    ASSERT_EQ(0, marker.Create(port::Format("PIPEStopLock%.5d", std::atoi(box.ReadFile(pidFile).c_str()))));
}

// ThreadSanitizer keeps at most 8,192 threads and fibers alive, and each
// switch costs it in proportion to their number.
#if defined(__SANITIZE_THREAD__)
constexpr int kLongChain = 1500;
constexpr int kLongChainRecords = 20;
#else
constexpr int kLongChain = 10000;
constexpr int kLongChainRecords = 1000;
#endif

TEST(RunFibers, ChainOfTenThousandStages)
{
    Sandbox box;
    box.SetTimeout(std::chrono::seconds(240));
    std::string spec = "gen " + std::to_string(kLongChainRecords);
    for (int i = 0; i < kLongChain - 2; ++i)
        spec += " | pass";
    spec += " | sink FILE out";
    auto run = RunPipe(box, spec);
    EXPECT_EQ(0, run.rc) << run.result.err;
    EXPECT_TRUE(Numbers(1, kLongChainRecords) == box.ReadFile("out"));
}

// Plain threads of stages write every record: the fibers between them are
// woken from those threads, many times over.
TEST(RunFibers, RecordsWrittenByPlainThreadsOfTheStages)
{
    Sandbox box;
    auto run = RunPipe(box, "(end ?) gen 20000 | twothread | pass | twothread | x: sink FILE out ANY ? gen 300 PREFIX b | "
                            "twothread | x:");
    EXPECT_EQ(0, run.rc) << run.result.err;
    std::vector<std::string> got = Lines(box.ReadFile("out"));
    EXPECT_EQ(20300u, got.size());
    size_t b = 0;
    for (const std::string& line : got)
        b += line.compare(0, 1, "b") == 0;
    EXPECT_EQ(300u, b);
}

// One stage waits for the terminal, one sleeps on a timer, others keep
// moving records: nobody waits for the terminal but the console stage.
// Then a parent's stop reaches every one of them at once.
TEST(RunFibers, ATerminalWaitHoldsOnlyItsStageAndAStopEndsEveryWait)
{
    Sandbox box;
    box.SetTimeout(std::chrono::seconds(60));
    const std::string program =
        "signal on halt\n"
        "address RXPIPE 'PIPE (end ?) console | hole ? gen forever PIDFILE pid | pass | sink ? "
        "gen 100000 | pass | sink FILE out ? script ; sleep 60000 ? a: pass IN 1 | pass | a:'\n"
        "say 'rc' rc\n"
        "exit 0\n"
        "halt:\nsay 'rc' rc\nexit 0\n";
    RunResult r;
    std::thread child([&] { r = box.RunPty(program, {}); });
    EXPECT_TRUE(WaitUntil([&] { return box.Exists("pid"); }, std::chrono::seconds(30)));
    EXPECT_TRUE(WaitUntil([&] { return box.Exists("out") && Lines(box.ReadFile("out")).size() == 100000u; },
                        std::chrono::seconds(30)));
    port::Marker stop;
    const auto asked = Clock::now();
    RequestStop(box, "pid", stop);
    child.join();
    const auto took = Clock::now() - asked;
    EXPECT_FALSE(r.timedOut) << r.out;
    EXPECT_TRUE(Has(r.out, "console ?: ")) << r.out;
    EXPECT_TRUE(Has(r.out, "rc 3")) << r.out;
    EXPECT_LT(took, std::chrono::milliseconds(1500));
}

// The console mutex is held by another process (this test): the console
// stage's fiber waits for it and the rest of the run goes on; a parent's
// stop then ends that wait too, and the line is written without the lock.
TEST(RunFibers, AStopEndsAWaitForTheConsoleMutexOfAnotherProcess)
{
    Sandbox box;
    setenv("XDG_RUNTIME_DIR", box.Path("run").c_str(), 1);
    // Without a terminal the console is number 0, in this process as in the child.
    port::ConsoleMutex& mutex = port::ConsoleMutex::ForConsole(0);
    ASSERT_EQ(0, mutex.Lock());
    PipeRun run;
    std::thread child([&] { run = RunPipe(box, "(end ?) literal /held/ | console ? gen forever PIDFILE pid | pass | sink"); });
    EXPECT_TRUE(WaitUntil([&] { return box.Exists("pid"); }, std::chrono::seconds(30)));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    port::Marker stop;
    const auto asked = Clock::now();
    RequestStop(box, "pid", stop);
    child.join();
    const auto took = Clock::now() - asked;
    mutex.Unlock();
    EXPECT_EQ(3, run.rc) << run.result.err;
    EXPECT_TRUE(Has(run.result.err, "held")) << run.result.err;
    EXPECT_LT(took, std::chrono::milliseconds(1500));
}

}  // namespace
