#include "port/stdstream.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/unit/port/testpipe.h"

namespace {

using namespace std::chrono_literals;
using port::ReadStatus;
using port::StreamKind;
using port_test::Pipe;

TEST(PollBackoff, DelaysDoubleEveryFiftyPollsUpToAboutASecond)
{
    port::PollBackoff backoff;
    std::vector<int> firstOfEach;
    int last = -1;
    for (int poll = 1; poll <= 600; ++poll) {
        const int delay = backoff.NextDelayMs();
        if (delay != last) {
            firstOfEach.push_back(poll);
            firstOfEach.push_back(delay);
        }
        last = delay;
    }
    // Poll number, then the delay it starts.
    const std::vector<int> expected{1, 0, 50, 2, 100, 6, 150, 14, 200, 30, 250, 62,
                                    300, 126, 350, 254, 400, 510, 450, 1022};
    EXPECT_EQ(expected, firstOfEach);
    backoff.Reset();
    EXPECT_EQ(0, backoff.NextDelayMs());
}

TEST(StandardStreams, KindOfWhatStandsBehindADescriptor)
{
    Pipe p;
    EXPECT_EQ(StreamKind::Pipe, port::StandardStreamKind(p.fd[0]));
    EXPECT_EQ(StreamKind::Pipe, port::StandardStreamKind(p.fd[1]));
    char name[] = "/tmp/ductora-stdstream-XXXXXX";
    const int file = mkstemp(name);
    ASSERT_GE(file, 0);
    EXPECT_EQ(StreamKind::File, port::StandardStreamKind(file));
    close(file);
    unlink(name);
    const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(StreamKind::Other, port::StandardStreamKind(null));
    close(null);
    EXPECT_EQ(StreamKind::Closed, port::StandardStreamKind(null));
}

TEST(StandardStreams, ReadTakesWhatThePipeHoldsThenItsEnd)
{
    Pipe p;
    char buffer[16];
    size_t got = 99;
    EXPECT_EQ(ReadStatus::Timeout, port::ReadAvailable(p.fd[0], buffer, sizeof buffer, 20, &got));
    EXPECT_EQ(0u, got);
    ASSERT_EQ(5, write(p.fd[1], "ab\ncd", 5));
    EXPECT_EQ(ReadStatus::Data, port::ReadAvailable(p.fd[0], buffer, 3, 1000, &got));
    EXPECT_EQ("ab\n", std::string(buffer, got));
    EXPECT_EQ(ReadStatus::Data, port::ReadAvailable(p.fd[0], buffer, sizeof buffer, 1000, &got));
    EXPECT_EQ("cd", std::string(buffer, got));
    p.CloseWrite();
    EXPECT_EQ(ReadStatus::EndOfFile, port::ReadAvailable(p.fd[0], buffer, sizeof buffer, 1000, &got));
}

TEST(StandardStreams, ADrainWaitEndsOnceTheReaderHasReadEverything)
{
    Pipe p;
    ASSERT_EQ(4, write(p.fd[1], "data", 4));
    std::thread reader([&] {
        std::this_thread::sleep_for(200ms);
        char buffer[8];
        EXPECT_EQ(4, read(p.fd[0], buffer, sizeof buffer));
    });
    const auto start = std::chrono::steady_clock::now();
    port::WaitUntilDrained(p.fd[1]);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);
    reader.join();
}

TEST(StandardStreams, ADrainWaitEndsWhenTheReaderHasGone)
{
    Pipe p;
    ASSERT_EQ(4, write(p.fd[1], "data", 4));
    std::thread closer([&] {
        std::this_thread::sleep_for(100ms);
        p.CloseRead();
    });
    const auto start = std::chrono::steady_clock::now();
    port::WaitUntilDrained(p.fd[1]);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    closer.join();
}

TEST(StandardStreams, AWriteMayWaitOnlyForAPipeWithoutRoom)
{
    Pipe p;
    const int capacity = fcntl(p.fd[1], F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);
    EXPECT_FALSE(port::WriteMayWait(p.fd[1], static_cast<size_t>(capacity)));
    EXPECT_TRUE(port::WriteMayWait(p.fd[1], static_cast<size_t>(capacity) + 1));
    ASSERT_EQ(1, write(p.fd[1], "x", 1));
    EXPECT_TRUE(port::WriteMayWait(p.fd[1], static_cast<size_t>(capacity)));
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    EXPECT_FALSE(port::WriteMayWait(null, 1u << 20));
    close(null);
}

}  // namespace
