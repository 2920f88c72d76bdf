#include "port/thread.h"

#include "port/text.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// One kilobyte of stack per call; the buffer is used after the inner call
// returns, so neither the frame nor the recursion can be optimised away.
__attribute__((noinline)) uintptr_t Recurse(int depth, uintptr_t* deepest)
{
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    frame[sizeof frame - 1] = static_cast<char>(depth);
    uintptr_t here = reinterpret_cast<uintptr_t>(&frame[0]);
    if (depth == 0) {
        *deepest = here;
        return 0;
    }
    uintptr_t sum = Recurse(depth - 1, deepest);
    return sum + static_cast<unsigned char>(frame[0]) + static_cast<unsigned char>(frame[sizeof frame - 1]);
}

TEST(ThreadStack, HoldsRecursionTooDeepForAnEightMegabyteStack)
{
    constexpr int kDepth = 24 * 1024;  // about 24 MiB
    port::Thread thread;
    size_t stack_size = 0;
    uintptr_t top = 0, deepest = 0;
    uintptr_t result = 1;
    ASSERT_EQ(thread.Start([&] {
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            pthread_attr_getstacksize(&attr, &stack_size);
            pthread_attr_destroy(&attr);
        }
        char marker = 0;
        top = reinterpret_cast<uintptr_t>(&marker);
        result = Recurse(kDepth, &deepest);
    }), 0);
    thread.Join();
    EXPECT_GE(stack_size, port::Thread::kStackSize);
    // The recursion really went far past 8 MiB.
    ASSERT_GT(top, deepest);
    EXPECT_GT(top - deepest, size_t{16} << 20);
    uintptr_t expected = 0;
    for (int d = 1; d <= kDepth; ++d)
        expected += 2u * static_cast<unsigned char>(static_cast<char>(d));
    EXPECT_EQ(result, expected);
}

// The reason for the large stack: std::regex recurses once per character,
// and this subject overflows an 8 MiB stack.
TEST(ThreadStack, MatchesARegexOverALongSubject)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer's own call-stack record is shallower than this match";
#endif
    const std::string subject(20000, 'a');
    port::Thread thread;
    bool matched = false;
    ASSERT_EQ(thread.Start([&] { matched = std::regex_match(subject, std::regex("(a|b)*")); }), 0);
    thread.Join();
    EXPECT_TRUE(matched);
}

TEST(ThreadRun, BodyRunsWithItsCapturesAndJoinWaitsForIt)
{
    port::Thread thread;
    EXPECT_FALSE(thread.Joinable());
    thread.Join();  // nothing started: nothing to wait for

    auto start_record = std::make_unique<int>(41);  // a move-only capture
    std::atomic<bool> finished{false};
    int seen = 0;
    ASSERT_EQ(thread.Start([record = std::move(start_record), &seen, &finished] {
        std::this_thread::sleep_for(30ms);
        seen = *record + 1;
        finished = true;
    }), 0);
    EXPECT_TRUE(thread.Joinable());

    // A second start while the first thread is held is refused; its body
    // never runs and is released.
    auto probe = std::make_shared<int>(0);
    std::weak_ptr<int> probe_alive = probe;
    EXPECT_EQ(thread.Start([p = std::move(probe)] { *p = 1; }), EBUSY);
    EXPECT_TRUE(probe_alive.expired());

    thread.Join();
    EXPECT_TRUE(finished);
    EXPECT_EQ(seen, 42);
    EXPECT_FALSE(thread.Joinable());

    // Joined, the object can start the next thread.
    int again = 0;
    ASSERT_EQ(thread.Start([&] { again = 7; }), 0);
    thread.Join();
    EXPECT_EQ(again, 7);
}

TEST(ThreadRun, DestroyingOrReassigningARunningThreadJoinsIt)
{
    std::atomic<int> finished{0};
    auto slow = [&] {
        std::this_thread::sleep_for(50ms);
        ++finished;
    };
    {
        port::Thread first;
        ASSERT_EQ(first.Start(slow), 0);
        port::Thread moved(std::move(first));
        EXPECT_FALSE(first.Joinable());
        EXPECT_TRUE(moved.Joinable());
    }
    EXPECT_EQ(finished.load(), 1);

    // The thread taken over keeps running until released; the one replaced
    // is joined by the assignment.
    std::atomic<bool> release{false};
    std::atomic<bool> other_done{false};
    port::Thread held;
    ASSERT_EQ(held.Start(slow), 0);
    port::Thread other;
    ASSERT_EQ(other.Start([&] {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!release && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        other_done = true;
    }), 0);
    held = std::move(other);
    EXPECT_EQ(finished.load(), 2);
    EXPECT_FALSE(other.Joinable());
    EXPECT_TRUE(held.Joinable());
    EXPECT_FALSE(other_done);
    release = true;
    held.Join();
    EXPECT_TRUE(other_done);
}

long VirtualBytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    statm >> pages;
    return pages * sysconf(_SC_PAGESIZE);
}

// A thread whose stack cannot be reserved is reported with the errno value,
// and its body does not run. The address-space limit is lowered in a child
// process only.
TEST(ThreadStart, ReportsTheSystemErrorWhenTheStackCannotBeReserved)
{
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(report[0]);
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(VirtualBytes()) + (rlim_t{16} << 20);
        int result[2] = {-1, 0};
        if (setrlimit(RLIMIT_AS, &limit) == 0) {
            port::Thread thread;
            int ran = 0;
            result[0] = thread.Start([&] { ran = 1; });
            thread.Join();
            result[1] = ran;
        }
        ssize_t n = write(report[1], result, sizeof result);
        _exit(n == static_cast<ssize_t>(sizeof result) ? 0 : 1);
    }
    close(report[1]);
    int result[2] = {0, 0};
    const ssize_t n = read(report[0], result, sizeof result);  // the child never blocks
    close(report[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(n, static_cast<ssize_t>(sizeof result));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_NE(result[0], -1) << "could not lower the address-space limit";
    EXPECT_EQ(result[0], EAGAIN) << port::ErrorText(result[0]);
    EXPECT_EQ(result[1], 0) << "the body ran although the start failed";
    EXPECT_FALSE(port::ErrorText(result[0]).empty());
}

}  // namespace
