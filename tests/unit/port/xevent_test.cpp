#include "port/xevent.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>

#include "private_dir_fixture.h"

namespace {

using namespace std::chrono_literals;
using port::OpenMode;
using port::WaitStatus;
using port_test::Channel;
using port_test::ForkChild;
using port_test::KillChild;
using port_test::PidFd;
using port_test::PrivateDirTest;
using port_test::WaitChild;
using Clock = std::chrono::steady_clock;

class XEventTest : public PrivateDirTest {};

bool IsSet(port::XEvent& event)
{
    bool set = false;
    EXPECT_EQ(event.IsSet(set), 0);
    return set;
}

TEST_F(XEventTest, ManualResetStaysSetUntilReset)
{
    port::XEvent event;
    ASSERT_EQ(event.Open("NESTFLOW-OUT-READ01234", OpenMode::kCreateOrOpen), 0);
    EXPECT_TRUE(event.Created());
    EXPECT_FALSE(IsSet(event));
    ASSERT_EQ(event.Set(), 0);
    EXPECT_EQ(event.WaitFor(0ms), WaitStatus::kSet);
    EXPECT_EQ(event.Wait(), WaitStatus::kSet);
    EXPECT_TRUE(IsSet(event));

    port::XEvent other;
    ASSERT_EQ(other.Open("NESTFLOW-OUT-READ01234", OpenMode::kOpenExisting), 0);
    EXPECT_FALSE(other.Created());
    EXPECT_TRUE(IsSet(other));
    ASSERT_EQ(other.Reset(), 0);
    EXPECT_FALSE(IsSet(event));
    EXPECT_EQ(event.WaitFor(0ms), WaitStatus::kTimedOut);
}

TEST_F(XEventTest, TimedWaitTimesOut)
{
    port::XEvent event;
    ASSERT_EQ(event.Open("E", OpenMode::kCreateOrOpen), 0);
    auto start = Clock::now();
    EXPECT_EQ(event.WaitFor(150ms), WaitStatus::kTimedOut);
    auto elapsed = Clock::now() - start;
    EXPECT_GE(elapsed, 150ms);
    EXPECT_LT(elapsed, 5s);
}

TEST_F(XEventTest, SetInOneProcessWakesAWaiterInAnother)
{
    port::XEvent event;
    ASSERT_EQ(event.Open("NESTFLOW-IN-WRITE01234", OpenMode::kCreateFresh), 0);
    Channel ready;
    pid_t child = ForkChild([&] {
        port::XEvent mine;
        if (mine.Open("NESTFLOW-IN-WRITE01234", OpenMode::kOpenExisting) != 0)
            return 10;
        ready.Send('R');
        WaitStatus status = mine.WaitFor(10s);
        return status == WaitStatus::kSet ? 0 : 20 + static_cast<int>(status);
    });
    ASSERT_GT(child, 0);
    ASSERT_EQ(ready.Receive(), 'R');
    std::this_thread::sleep_for(100ms);  // let the child block
    auto start = Clock::now();
    ASSERT_EQ(event.Set(), 0);
    EXPECT_EQ(WaitChild(child), 0);
    EXPECT_LT(Clock::now() - start, 5s);
}

TEST_F(XEventTest, ChildAwareWaitReturnsWhenTheChildEnds)
{
    port::XEvent event;
    ASSERT_EQ(event.Open("NESTFLOW-IN-READ01234", OpenMode::kCreateOrOpen), 0);
    pid_t child = ForkChild([] {
        usleep(100 * 1000);
        return 0;
    });
    ASSERT_GT(child, 0);
    int pidfd = PidFd(child);
    ASSERT_GE(pidfd, 0);
    auto start = Clock::now();
    EXPECT_EQ(event.WaitOrChildEndFor(pidfd, 10s), WaitStatus::kChildEnded);
    EXPECT_LT(Clock::now() - start, 5s);
    EXPECT_EQ(WaitChild(child), 0);
    close(pidfd);
}

TEST_F(XEventTest, ChildAwareWaitSeesTheEventAndTimesOut)
{
    port::XEvent event;
    ASSERT_EQ(event.Open("NESTFLOW-OUT-WRITE01234", OpenMode::kCreateOrOpen), 0);
    // The child sets the event and stays alive.
    pid_t child = ForkChild([] {
        port::XEvent mine;
        if (mine.Open("NESTFLOW-OUT-WRITE01234", OpenMode::kOpenExisting) != 0 || mine.Set() != 0)
            return 1;
        pause();
        return 0;
    });
    ASSERT_GT(child, 0);
    int pidfd = PidFd(child);
    ASSERT_GE(pidfd, 0);
    EXPECT_EQ(event.WaitOrChildEndFor(pidfd, 10s), WaitStatus::kSet);

    ASSERT_EQ(event.Reset(), 0);
    auto start = Clock::now();
    EXPECT_EQ(event.WaitOrChildEndFor(pidfd, 120ms), WaitStatus::kTimedOut);
    EXPECT_GE(Clock::now() - start, 120ms);

    int error = 0;
    EXPECT_EQ(event.WaitOrChildEndFor(-1, 10ms, &error), WaitStatus::kFailed);
    EXPECT_EQ(error, EBADF);
    KillChild(child);
    close(pidfd);
}

TEST_F(XEventTest, OpenExistingNeedsALiveEvent)
{
    port::XEvent opener;
    EXPECT_EQ(opener.Open("PIPE-NESTFLOW-END-01234", OpenMode::kOpenExisting), ENOENT);
    {
        port::XEvent creator;
        ASSERT_EQ(creator.Open("PIPE-NESTFLOW-END-01234", OpenMode::kCreateOrOpen), 0);
        ASSERT_EQ(opener.Open("PIPE-NESTFLOW-END-01234", OpenMode::kOpenExisting), 0);
        opener.Close();
    }
    EXPECT_EQ(opener.Open("PIPE-NESTFLOW-END-01234", OpenMode::kOpenExisting), ENOENT);
    EXPECT_FALSE(opener.IsOpen());
    EXPECT_EQ(opener.Set(), EBADF);
}

TEST_F(XEventTest, CreateFreshStartsReset)
{
    port::XEvent old_event, fresh, opener;
    ASSERT_EQ(old_event.Open("NESTFLOW-IN-WRITE00042", OpenMode::kCreateOrOpen), 0);
    ASSERT_EQ(old_event.Set(), 0);
    ASSERT_EQ(fresh.Open("NESTFLOW-IN-WRITE00042", OpenMode::kCreateFresh), 0);
    EXPECT_TRUE(fresh.Created());
    EXPECT_FALSE(IsSet(fresh));
    EXPECT_TRUE(IsSet(old_event));
    ASSERT_EQ(opener.Open("NESTFLOW-IN-WRITE00042", OpenMode::kOpenExisting), 0);
    ASSERT_EQ(opener.Set(), 0);
    EXPECT_TRUE(IsSet(fresh));
}

TEST_F(XEventTest, AnotherKindOfObjectIsNotTakenForAnEvent)
{
    port::Marker marker;
    ASSERT_EQ(marker.Create("M"), 0);
    port::XEvent event;
    EXPECT_EQ(event.Open("M", OpenMode::kOpenExisting), EPROTO);
    EXPECT_EQ(event.Open("M", OpenMode::kCreateOrOpen), EPROTO);
    EXPECT_FALSE(event.IsOpen());
}

// Children killed while they set and reset the event die, now and then, with
// its mutex held; the event must stay usable.
TEST_F(XEventTest, DeadOwnerOfTheMutexDoesNotBreakTheEvent)
{
    port::XEvent event;
    ASSERT_EQ(event.Open("E", OpenMode::kCreateOrOpen), 0);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        Channel ready;
        pid_t child = ForkChild([&] {
            port::XEvent mine;
            if (mine.Open("E", OpenMode::kOpenExisting) != 0)
                return 1;
            ready.Send('R');
            for (;;) {
                if (mine.Set() != 0 || mine.Reset() != 0)
                    return 2;
            }
        });
        ASSERT_GT(child, 0);
        ASSERT_EQ(ready.Receive(), 'R');
        usleep(static_cast<useconds_t>(1000 + (round * 797) % 9000));
        KillChild(child);
        ASSERT_EQ(event.Set(), 0);
        EXPECT_EQ(event.WaitFor(1s), WaitStatus::kSet);
        ASSERT_EQ(event.Reset(), 0);
        EXPECT_EQ(event.WaitFor(1ms), WaitStatus::kTimedOut);
    }
}

}  // namespace
