// Fibers a fiber starts beside itself: they run on its carrier once it
// waits, may wait for each other, and are waited for by a join that a
// spurious wake-up does not end early.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "port/fiber.h"
#include "port/sidefiber.h"
#include "port/waiter.h"

namespace {

// Parks the running fiber until `*flag` is set by another fiber.
void ParkUntil(port::Waiter*& parked, const bool& flag)
{
    port::Waiter& waiter = port::Carrier::CurrentFiber()->GetWaiter();
    while (!flag) {
        waiter.Prepare();
        parked = &waiter;
        waiter.Park();
        parked = nullptr;
    }
}

TEST(SideFiber, TwoSidesWaitForEachOtherAndAreJoined)
{
    port::Carrier carrier;
    std::string log;
    ASSERT_EQ(0, carrier.Spawn([&] {
        port::Waiter* parked = nullptr;
        bool given = false;
        port::SideFiber waiting;
        port::SideFiber giving;
        ASSERT_EQ(0, waiting.Start([&] {
            log += "w";
            ParkUntil(parked, given);
            log += "W";
        }));
        ASSERT_EQ(0, giving.Start([&] {
            log += "g";
            given = true;
            parked->Unpark();
            log += "G";
        }));
        EXPECT_EQ(EBUSY, giving.Start([] {}));
        // Neither has run yet: they start once this fiber waits.
        log += "j";
        EXPECT_TRUE(waiting.Joinable());
        waiting.Join();
        log += "1";
        giving.Join();
        log += "2";
        EXPECT_FALSE(giving.Joinable());
        giving.Join();
    }));
    carrier.Run();
    EXPECT_EQ(0u, carrier.LiveFibers());
    EXPECT_EQ("jwgGW12", log);
}

TEST(SideFiber, AJoinWokenEarlyWaitsOnUntilTheEnd)
{
    port::Carrier carrier;
    bool ended = false;
    bool joined = false;
    ASSERT_EQ(0, carrier.Spawn([&] {
        port::Waiter& joiner = port::Carrier::CurrentFiber()->GetWaiter();
        port::Waiter* parked = nullptr;
        bool go = false;
        port::SideFiber side;
        port::SideFiber waker;
        ASSERT_EQ(0, side.Start([&] {
            // Wakes the joiner before its own end, as a stop wakes every fiber.
            joiner.Unpark();
            ParkUntil(parked, go);
            ended = true;
        }));
        ASSERT_EQ(0, waker.Start([&] {
            go = true;
            parked->Unpark();
        }));
        side.Join();
        EXPECT_TRUE(ended);
        joined = true;
    }));
    carrier.Run();
    EXPECT_TRUE(joined);
}

TEST(SideFiber, TheDestructorJoins)
{
    port::Carrier carrier;
    int runs = 0;
    ASSERT_EQ(0, carrier.Spawn([&] {
        {
            port::SideFiber side;
            ASSERT_EQ(0, side.Start([&] { ++runs; }));
        }
        EXPECT_EQ(1, runs);
        // Joined, so it may start again.
        port::SideFiber again;
        ASSERT_EQ(0, again.Start([&] { ++runs; }));
        again.Join();
        ASSERT_EQ(0, again.Start([&] { ++runs; }));
    }));
    carrier.Run();
    EXPECT_EQ(3, runs);
}

TEST(SideFiber, APlainThreadStartsNone)
{
    port::SideFiber side;
    bool ran = false;
    EXPECT_EQ(EPERM, side.Start([&] { ran = true; }));
    EXPECT_FALSE(side.Joinable());
    side.Join();
    EXPECT_FALSE(ran);
}

}  // namespace
