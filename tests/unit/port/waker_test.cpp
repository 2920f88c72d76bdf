#include "port/waker.h"

#include <fcntl.h>
#include <poll.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
using port::Waker;

TEST(Waker, SignalHoldsUntilResetHowEverOftenItIsSent)
{
    Waker waker;
    EXPECT_FALSE(waker.IsSignalled());
    waker.Reset();  // resetting a quiet waker leaves it quiet
    EXPECT_FALSE(waker.IsSignalled());

    waker.Signal();
    EXPECT_TRUE(waker.IsSignalled());
    EXPECT_TRUE(waker.IsSignalled()) << "looking must not consume the signal";
    waker.Signal();
    waker.Signal();
    waker.Reset();
    EXPECT_FALSE(waker.IsSignalled()) << "one reset ends any number of signals";

    waker.Signal();
    EXPECT_TRUE(waker.IsSignalled()) << "a waker can be used again after a reset";
}

TEST(Waker, DescriptorIsPollableCloseOnExecAndNonBlocking)
{
    Waker waker;
    int fd = waker.Fd();
    ASSERT_GE(fd, 0);
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_NE(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);

    pollfd entry{fd, POLLIN, 0};
    EXPECT_EQ(poll(&entry, 1, 0), 0);
    waker.Signal();
    entry.revents = 0;
    EXPECT_EQ(poll(&entry, 1, 0), 1);
    EXPECT_NE(entry.revents & POLLIN, 0);
}

TEST(Waker, SignalFromAnotherThreadEndsAPollInBoundedTime)
{
    Waker waker;
    auto start = std::chrono::steady_clock::now();
    std::thread stopper([&] {
        std::this_thread::sleep_for(50ms);
        waker.Signal();
    });
    pollfd entry{waker.Fd(), POLLIN, 0};
    int ready = poll(&entry, 1, 5000);
    auto waited = std::chrono::steady_clock::now() - start;
    stopper.join();
    EXPECT_EQ(ready, 1);
    EXPECT_LT(waited, 4s);
    EXPECT_TRUE(waker.IsSignalled());
}

}  // namespace
