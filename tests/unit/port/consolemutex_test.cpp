#include "port/consolemutex.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <unistd.h>

#include "port/fiber.h"
#include "port/objdir.h"
#include "private_dir_fixture.h"

namespace {

using namespace std::chrono_literals;
using port_test::Channel;
using port_test::ForkChild;
using port_test::KillChild;
using port_test::PrivateDirTest;
using port_test::WaitChild;
using Clock = std::chrono::steady_clock;

constexpr unsigned kConsole = 34817;

class ConsoleMutexTest : public PrivateDirTest {
protected:
    port::ConsoleMutex& Mutex() { return port::ConsoleMutex::ForConsole(kConsole); }

    // Whether another thread of this process can take the mutex within `limit`.
    bool OtherThreadAcquires(std::chrono::milliseconds limit)
    {
        bool acquired = false;
        int error = -1;
        std::thread other([&] {
            error = Mutex().LockFor(limit, acquired);
            if (acquired)
                Mutex().Unlock();
        });
        other.join();
        EXPECT_EQ(error, 0);
        return acquired;
    }
};

TEST_F(ConsoleMutexTest, OneObjectPerConsoleNamedByTheIdentity)
{
    EXPECT_EQ(port::ConsoleMutexName(0), "CApplMessage-00000000");
    EXPECT_EQ(port::ConsoleMutexName(34817), "CApplMessage-00034817");
    EXPECT_EQ(port::ConsoleMutexName(123456789), "CApplMessage-123456789");
    EXPECT_EQ(&port::ConsoleMutex::ForConsole(5), &port::ConsoleMutex::ForConsole(5));
    EXPECT_NE(&port::ConsoleMutex::ForConsole(5), &port::ConsoleMutex::ForConsole(6));
    EXPECT_EQ(port::ConsoleMutex::ForConsole(6).Name(), "CApplMessage-00000006");
}

TEST_F(ConsoleMutexTest, ExcludesASecondThreadAndIsRecursiveForItsOwner)
{
    ASSERT_EQ(Mutex().Lock(), 0);
    bool again = false;
    ASSERT_EQ(Mutex().LockFor(1s, again), 0);  // would time out if not recursive
    ASSERT_TRUE(again);
    EXPECT_FALSE(OtherThreadAcquires(0ms));
    Mutex().Unlock();
    EXPECT_FALSE(OtherThreadAcquires(100ms));  // still held once
    Mutex().Unlock();
    EXPECT_TRUE(OtherThreadAcquires(5s));
}

TEST_F(ConsoleMutexTest, WaitingThreadGetsItOnRelease)
{
    std::atomic<bool> released{false};
    std::atomic<bool> held_too_early{false};
    ASSERT_EQ(Mutex().Lock(), 0);
    std::thread waiter([&] {
        bool acquired = false;
        if (Mutex().LockFor(10s, acquired) == 0 && acquired) {
            if (!released)
                held_too_early = true;
            Mutex().Unlock();
        }
    });
    std::this_thread::sleep_for(100ms);
    released = true;
    Mutex().Unlock();
    waiter.join();
    EXPECT_FALSE(held_too_early);
    EXPECT_TRUE(OtherThreadAcquires(1s));
}

TEST_F(ConsoleMutexTest, GuardHoldsForItsScope)
{
    {
        port::ConsoleLock guard(kConsole);
        ASSERT_TRUE(guard.Held());
        EXPECT_FALSE(OtherThreadAcquires(0ms));
    }
    EXPECT_TRUE(OtherThreadAcquires(1s));
}

TEST_F(ConsoleMutexTest, ExcludesASecondProcessUntilReleased)
{
    // Use the mutex once first, so the child inherits our open descriptor.
    ASSERT_EQ(Mutex().Lock(), 0);
    Mutex().Unlock();

    Channel to_child, to_parent;
    pid_t child = ForkChild([&] {
        if (Mutex().Lock() != 0)
            return 1;
        to_parent.Send('L');
        if (to_child.Receive() != 'U')
            return 2;
        Mutex().Unlock();
        to_parent.Send('U');
        return 0;
    });
    ASSERT_GT(child, 0);
    ASSERT_EQ(to_parent.Receive(), 'L');

    bool acquired = true;
    ASSERT_EQ(Mutex().TryLock(acquired), 0);
    EXPECT_FALSE(acquired);
    auto start = Clock::now();
    ASSERT_EQ(Mutex().LockFor(150ms, acquired), 0);
    EXPECT_FALSE(acquired);
    EXPECT_GE(Clock::now() - start, 150ms);
    // The failed attempts leave this process's threads free to try again.
    EXPECT_FALSE(OtherThreadAcquires(0ms));

    to_child.Send('U');
    ASSERT_EQ(to_parent.Receive(), 'U');
    ASSERT_EQ(Mutex().LockFor(5s, acquired), 0);
    EXPECT_TRUE(acquired);
    if (acquired)
        Mutex().Unlock();
    EXPECT_EQ(WaitChild(child), 0);
}

TEST_F(ConsoleMutexTest, OtherProcessWaitsForTheOutermostRelease)
{
    Channel to_child, to_parent;
    // The child tries on each 'T' and answers '1' (acquired) or '0'.
    pid_t child = ForkChild([&] {
        for (;;) {
            char c = to_child.Receive();
            if (c != 'T')
                return c == 'Q' ? 0 : 1;
            bool acquired = false;
            if (Mutex().LockFor(200ms, acquired) != 0)
                return 2;
            if (acquired)
                Mutex().Unlock();
            to_parent.Send(acquired ? '1' : '0');
        }
    });
    ASSERT_GT(child, 0);
    ASSERT_EQ(Mutex().Lock(), 0);
    ASSERT_EQ(Mutex().Lock(), 0);
    Mutex().Unlock();
    to_child.Send('T');
    EXPECT_EQ(to_parent.Receive(), '0');
    Mutex().Unlock();
    to_child.Send('T');
    EXPECT_EQ(to_parent.Receive(), '1');
    to_child.Send('Q');
    EXPECT_EQ(WaitChild(child), 0);
}

// A fiber's release keeps the lock for the next acquire in this process (it
// lingers): another process does not get it in between, but one that waits
// gets it while the fiber goes on taking it, and nobody holds it once the
// fiber's run has ended.
TEST_F(ConsoleMutexTest, FibersReleaseLingersUntilAnotherProcessWaitsOrTheRunEnds)
{
    Channel to_child, to_parent;
    // The child answers '1' (acquired) or '0': at once on 'T', waiting up
    // to five seconds on 'W'.
    pid_t child = ForkChild([&] {
        for (;;) {
            char c = to_child.Receive(30s);
            if (c != 'T' && c != 'W')
                return c == 'Q' ? 0 : 1;
            bool acquired = false;
            if (Mutex().LockFor(c == 'T' ? 0ms : 5000ms, acquired) != 0)
                return 2;
            if (acquired)
                Mutex().Unlock();
            to_parent.Send(acquired ? '1' : '0');
        }
    });
    ASSERT_GT(child, 0);
    char atOnce = 0, afterWaiting = 0;
    bool threadTookIt = false;
    port::Carrier carrier;
    ASSERT_EQ(carrier.Spawn([&] {
        Mutex().Lock();
        Mutex().Unlock();
        to_child.Send('T');
        atOnce = to_parent.Receive();
        // Another thread of this process takes the lingering lock over.
        threadTookIt = OtherThreadAcquires(0ms);
        Mutex().Lock();
        Mutex().Unlock();
        std::atomic<char> answer{0};
        std::thread listener([&] { answer = to_parent.Receive(); });
        to_child.Send('W');
        // Lines without a switch in between: only the holder's look for a
        // waiting process lets the lock go.
        const auto end = Clock::now() + 10s;
        while (answer == 0 && Clock::now() < end) {
            Mutex().Lock();
            Mutex().Unlock();
            const auto until = Clock::now() + 50us;
            while (Clock::now() < until) {
            }
        }
        listener.join();
        afterWaiting = answer;
        Mutex().Lock();
        Mutex().Unlock();
    }),
              0);
    carrier.Run();
    EXPECT_EQ(atOnce, '0');
    EXPECT_TRUE(threadTookIt);
    EXPECT_EQ(afterWaiting, '1');
    to_child.Send('T');
    EXPECT_EQ(to_parent.Receive(), '1');
    to_child.Send('Q');
    EXPECT_EQ(WaitChild(child), 0);
}

TEST_F(ConsoleMutexTest, DeadOwnersLockIsDropped)
{
    Channel to_parent;
    pid_t child = ForkChild([&] {
        if (Mutex().Lock() != 0)
            return 1;
        to_parent.Send('L');
        pause();
        return 0;
    });
    ASSERT_GT(child, 0);
    ASSERT_EQ(to_parent.Receive(), 'L');
    bool acquired = true;
    ASSERT_EQ(Mutex().TryLock(acquired), 0);
    EXPECT_FALSE(acquired);
    KillChild(child);
    ASSERT_EQ(Mutex().LockFor(5s, acquired), 0);
    EXPECT_TRUE(acquired);
    if (acquired)
        Mutex().Unlock();
}

TEST_F(ConsoleMutexTest, RefusedDirectoryFailsTheAcquire)
{
    std::string dir = ObjectDir();
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    port::ConsoleMutex& mutex = port::ConsoleMutex::ForConsole(99);
    EXPECT_EQ(mutex.Lock(), EACCES);
    bool acquired = true;
    EXPECT_EQ(mutex.TryLock(acquired), EACCES);
    EXPECT_FALSE(acquired);
    // A failed acquire holds nothing: another thread is not shut out.
    std::thread other([&] { EXPECT_EQ(mutex.TryLock(acquired), EACCES); });
    other.join();
    port::ConsoleLock guard(mutex);
    EXPECT_FALSE(guard.Held());
    EXPECT_EQ(guard.Error(), EACCES);
}

// The console's file stays while any process keeps it open, also when no
// one holds the mutex (a sweep of the directory leaves it), and the last
// process to end removes it.
TEST_F(ConsoleMutexTest, FileStaysWhileAProcessKeepsItAndGoesWithTheLast)
{
    const std::string path = ObjectDir() + "/" + port::ConsoleMutexName(kConsole);
    auto fileThere = [&] { return access(path.c_str(), F_OK) == 0; };
    auto writeOneLineAndExit = [&] {
        if (Mutex().Lock() != 0)
            return 1;
        Mutex().Unlock();
        std::exit(0);
    };
    Channel ready;
    pid_t keeper = ForkChild([&] {
        if (Mutex().Lock() != 0)
            return 1;
        Mutex().Unlock();
        ready.Send('K');
        pause();
        return 0;
    });
    ASSERT_GT(keeper, 0);
    ASSERT_EQ(ready.Receive(), 'K');
    ASSERT_EQ(port::SweepObjectDirectory(), 0);
    EXPECT_TRUE(fileThere());
    EXPECT_EQ(WaitChild(ForkChild(writeOneLineAndExit)), 0);
    EXPECT_TRUE(fileThere());
    KillChild(keeper);
    ASSERT_EQ(port::SweepObjectDirectory(), 0);
    EXPECT_FALSE(fileThere());

    EXPECT_EQ(WaitChild(ForkChild(writeOneLineAndExit)), 0);
    EXPECT_FALSE(fileThere());
}

}  // namespace
