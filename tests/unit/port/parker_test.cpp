#include "port/parker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Two threads pass a token back and forth, and each always parks instead
// of spinning, so every hand-off runs the race between the sleeper's second
// look and the partner's wake-up. A lost wake-up hangs the test (under the
// suite's time limit).
struct Side {
    port::Parker parker;
};

void WaitForTurn(Side& self, const std::atomic<uint64_t>& turn, uint64_t want)
{
    for (;;) {
        self.parker.Prepare();
        if (turn.load(std::memory_order_seq_cst) == want)
            break;
        self.parker.Park();
    }
    self.parker.Cancel();
}

TEST(Parker, NoWakeUpIsLostBetweenTheLookAndTheSleep)
{
    for (bool jitter : {false, true}) {
        SCOPED_TRACE(jitter ? "with pauses" : "back to back");
        constexpr uint64_t kRounds = 20000;
        std::atomic<uint64_t> turn{0};
        Side ping, pong;
        std::thread partner([&] {
            std::mt19937 random(5);
            for (uint64_t i = 0; i < kRounds; ++i) {
                WaitForTurn(pong, turn, 2 * i + 1);
                if (jitter && random() % 64 == 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(random() % 50));
                turn.store(2 * i + 2, std::memory_order_seq_cst);
                ping.parker.Unpark();
            }
        });
        std::mt19937 random(9);
        for (uint64_t i = 0; i < kRounds; ++i) {
            turn.store(2 * i + 1, std::memory_order_seq_cst);
            pong.parker.Unpark();
            if (jitter && random() % 64 == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(random() % 50));
            WaitForTurn(ping, turn, 2 * i + 2);
        }
        partner.join();
        EXPECT_EQ(2 * kRounds, turn.load());
    }
}

TEST(Parker, UnparkOfNoSleeperAndAStaleWakeUpAreHarmless)
{
    port::Parker parker;
    parker.Unpark();  // nobody parked: nothing happens
    // A wake-up that arrives after the owner cancelled is used up by the
    // next Park, which returns at once; the owner then looks again.
    parker.Prepare();
    parker.Unpark();
    const auto start = std::chrono::steady_clock::now();
    parker.Park();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    parker.Cancel();
}

TEST(Parker, SleepsUntilWoken)
{
    port::Parker parker;
    std::atomic<bool> ready{false};
    std::atomic<bool> done{false};
    std::thread sleeper([&] {
        for (;;) {
            parker.Prepare();
            if (ready.load(std::memory_order_seq_cst))
                break;
            parker.Park();
        }
        parker.Cancel();
        done = true;
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(done.load());
    ready.store(true, std::memory_order_seq_cst);
    parker.Unpark();
    sleeper.join();
    EXPECT_TRUE(done.load());
}

}  // namespace
