// The fiber carrier on its own: fibers run in turn on the thread that drives
// them, a parked fiber runs next once woken, a plain thread wakes a parked
// fiber through the carrier's eventfd, a descriptor wait parks only its
// fiber, and a fiber's stack takes deep recursion.
#include "port/fiber.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "port/carrierwait.h"
#include "port/waiter.h"
#include "tests/unit/carrierrun.h"

namespace {

using namespace std::chrono_literals;
using port::Carrier;
using port::Waiter;
using Clock = std::chrono::steady_clock;

constexpr auto kLimit = 30s;

void Drive(Carrier& carrier)
{
    ductest::RunCarrierWithin(carrier, kLimit);
}

// Parks the running fiber (or thread) until `flag` is set; false when the
// carrier was interrupted first.
bool ParkUntilSet(const std::atomic<bool>& flag)
{
    Waiter& self = Waiter::Current();
    while (!flag.load()) {
        self.Prepare();
        if (flag.load() || port::IsCarrierInterrupted()) {
            self.Cancel();
            break;
        }
        self.Park();
    }
    return flag.load();
}

// A pipe whose ends are closed with the test.
struct Pipe {
    Pipe() { EXPECT_EQ(0, pipe2(fd, O_CLOEXEC | O_NONBLOCK)); }
    ~Pipe()
    {
        close(fd[0]);
        close(fd[1]);
    }
    int fd[2] = {-1, -1};
};

TEST(Fiber, FibersRunInTurnOnTheDrivingThread)
{
    Carrier carrier;
    const std::thread::id driver = std::this_thread::get_id();
    EXPECT_EQ(nullptr, Carrier::Current());
    EXPECT_EQ(nullptr, Carrier::CurrentFiber());
    std::vector<std::string> steps;
    port::Fiber* fibers[2] = {nullptr, nullptr};
    std::atomic<bool> turn[2] = {false, false};
    // Two fibers hand the turn to each other three times each.
    for (int me = 0; me < 2; ++me) {
        ASSERT_EQ(0, carrier.Spawn([&, me] {
            EXPECT_EQ(driver, std::this_thread::get_id());
            EXPECT_EQ(&carrier, Carrier::Current());
            fibers[me] = Carrier::CurrentFiber();
            EXPECT_EQ(&fibers[me]->GetWaiter(), &Waiter::Current());
            for (int round = 0; round < 3; ++round) {
                if (me == 1 || round > 0) {
                    ASSERT_TRUE(ParkUntilSet(turn[me]));
                    turn[me] = false;
                }
                steps.push_back(std::string(1, static_cast<char>('a' + me)) + std::to_string(round));
                turn[1 - me] = true;
                if (fibers[1 - me] != nullptr)
                    fibers[1 - me]->GetWaiter().Unpark();
            }
        }));
    }
    EXPECT_EQ(2u, carrier.LiveFibers());
    EXPECT_TRUE(steps.empty()) << "a fiber runs only once driven";
    Drive(carrier);
    EXPECT_EQ(0u, carrier.LiveFibers());
    EXPECT_EQ((std::vector<std::string>{"a0", "b0", "a1", "b1", "a2", "b2"}), steps);
    EXPECT_EQ(nullptr, Carrier::Current()) << "the thread is plain again";
}

TEST(Fiber, AWokenFiberRunsNextAndACancelledWaitDoesNotPark)
{
    Carrier carrier;
    std::vector<std::string> steps;
    port::Fiber* first = nullptr;
    std::atomic<bool> woken{false};
    ASSERT_EQ(0, carrier.Spawn([&] {
        first = Carrier::CurrentFiber();
        steps.push_back("first parks");
        ASSERT_TRUE(ParkUntilSet(woken));
        steps.push_back("first woken");
        // What it waits for is there already: Cancel, and no other fiber runs.
        Waiter& self = Waiter::Current();
        self.Prepare();
        self.Cancel();
        steps.push_back("first goes on");
    }));
    ASSERT_EQ(0, carrier.Spawn([&] {
        steps.push_back("second wakes first");
        woken = true;
        first->GetWaiter().Unpark();
        steps.push_back("second ends");
    }));
    ASSERT_EQ(0, carrier.Spawn([&] { steps.push_back("third"); }));
    Drive(carrier);
    EXPECT_EQ((std::vector<std::string>{"first parks", "second wakes first", "second ends", "first woken",
                                        "first goes on", "third"}),
              steps);
}

TEST(Fiber, ParkWithADeadlineLetsTheOthersRun)
{
    Carrier carrier;
    std::vector<std::string> steps;
    bool inTime = true;
    Clock::duration waited{};
    ASSERT_EQ(0, carrier.Spawn([&] {
        const auto start = Clock::now();
        Waiter& self = Waiter::Current();
        self.Prepare();
        inTime = self.ParkUntil(start + 50ms);
        waited = Clock::now() - start;
        steps.push_back("deadline");
    }));
    ASSERT_EQ(0, carrier.Spawn([&] { steps.push_back("other"); }));
    Drive(carrier);
    EXPECT_FALSE(inTime);
    EXPECT_GE(waited, 50ms);
    EXPECT_EQ((std::vector<std::string>{"other", "deadline"}), steps);
}

TEST(Fiber, APlainThreadWakesAParkedFiberThroughTheEventfd)
{
    // Nothing runnable and nothing watched: the carrier's thread sleeps in
    // epoll until the other thread's wake-up arrives. Then the two take
    // turns many times, so that a lost wake-up would hang the run.
    Carrier carrier;
    constexpr int kRounds = 2000;
    std::atomic<bool> toFiber{false};
    std::atomic<bool> toThread{false};
    std::atomic<port::Fiber*> fiber{nullptr};
    std::atomic<bool> stop{false};
    int fiberRounds = 0;
    ASSERT_EQ(0, carrier.Spawn([&] {
        fiber = Carrier::CurrentFiber();
        for (int i = 0; i < kRounds; ++i) {
            if (!ParkUntilSet(toFiber))
                return;
            toFiber = false;
            ++fiberRounds;
            toThread = true;
        }
    }));
    std::thread partner([&] {
        while (fiber.load() == nullptr && !stop.load())
            std::this_thread::sleep_for(1ms);
        // Long enough for the carrier to be asleep for the first wake-up.
        std::this_thread::sleep_for(50ms);
        for (int i = 0; i < kRounds && !stop.load(); ++i) {
            toFiber = true;
            fiber.load()->GetWaiter().Unpark();
            while (!toThread.load() && !stop.load())
                std::this_thread::yield();
            toThread = false;
        }
    });
    ductest::RunCarrierWithin(carrier, kLimit, [&] {
        stop = true;
        carrier.Interrupt();
    });
    stop = true;
    partner.join();
    EXPECT_EQ(kRounds, fiberRounds);
}

TEST(Fiber, ADescriptorWaitParksOnlyItsFiber)
{
    Carrier carrier;
    Pipe data;
    std::vector<std::string> steps;
    int ready = -1;
    short events = 0;
    ASSERT_EQ(0, carrier.Spawn([&] {
        pollfd entry{data.fd[0], POLLIN, 0};
        steps.push_back("reader waits");
        ready = port::PollFds(&entry, 1, 10000);
        events = entry.revents;
        char c = 0;
        EXPECT_EQ(1, read(data.fd[0], &c, 1));
        steps.push_back(std::string("reader has ") + c);
    }));
    ASSERT_EQ(0, carrier.Spawn([&] {
        steps.push_back("writer sleeps");
        EXPECT_TRUE(port::SleepFor(20ms));
        EXPECT_EQ(1, write(data.fd[1], "x", 1));
        steps.push_back("writer wrote");
    }));
    Drive(carrier);
    EXPECT_EQ(1, ready);
    EXPECT_NE(0, events & POLLIN);
    EXPECT_EQ((std::vector<std::string>{"reader waits", "writer sleeps", "writer wrote", "reader has x"}), steps);
}

TEST(Fiber, ADescriptorWaitEndsAtItsLimitOrAtAnInterrupt)
{
    Carrier carrier;
    Pipe quiet;
    int atLimit = -1;
    int interrupted = 0;
    int error = 0;
    ASSERT_EQ(0, carrier.Spawn([&] {
        pollfd entry{quiet.fd[0], POLLIN, 0};
        atLimit = port::PollFds(&entry, 1, 20);
        // The same descriptor again, now until the interrupt below.
        interrupted = port::PollFds(&entry, 1, -1);
        error = errno;
    }));
    ASSERT_EQ(0, carrier.Spawn([&] {
        EXPECT_TRUE(port::SleepFor(60ms));
        Carrier::Current()->Interrupt();
    }));
    Drive(carrier);
    EXPECT_EQ(0, atLimit);
    EXPECT_EQ(-1, interrupted);
    EXPECT_EQ(ECANCELED, error);
    EXPECT_TRUE(carrier.IsInterrupted());
}

// Frames of 4 KiB each, every one alive until the calls below it return.
int Descend(int depth)
{
    volatile char frame[4096];
    frame[0] = 1;
    const int below = depth == 0 ? 0 : Descend(depth - 1);
    frame[sizeof frame - 1] = static_cast<char>(below & 1);
    return below + frame[0] + (frame[sizeof frame - 1] & 0);
}

TEST(Fiber, AStackTakesDeepRecursion)
{
    // 32 MiB of frames: far past a thread's usual 8 MiB, well inside what a
    // fiber reserves.
    static_assert(Carrier::kStackSize >= size_t{48} << 20);
    Carrier carrier;
    int sum = 0;
    ASSERT_EQ(0, carrier.Spawn([&] { sum = Descend(8192); }));
    // A second fiber takes a stack of its own meanwhile, untouched by the first.
    int other = 0;
    ASSERT_EQ(0, carrier.Spawn([&] { other = Descend(16); }));
    Drive(carrier);
    EXPECT_EQ(8193, sum);
    EXPECT_EQ(17, other);
}

}  // namespace
