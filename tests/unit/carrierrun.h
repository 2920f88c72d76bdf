#pragma once
// Drives a carrier's fibers on the calling thread, bounded in time: a
// watchdog thread fails the test at the limit and then ends the waits (by
// default it interrupts the carrier, which wakes every parked fiber), so
// that the fibers end by themselves and the test ends all the same.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "port/fiber.h"

namespace ductest {

inline void RunCarrierWithin(port::Carrier& carrier, std::chrono::milliseconds limit,
                             const std::function<void()>& onLate = {})
{
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> guard(lock);
        if (ended.wait_for(guard, limit, [&] { return done; }))
            return;
        ADD_FAILURE() << "the fibers are still running at the time limit";
        if (onLate)
            onLate();
        else
            carrier.Interrupt();
    });
    carrier.Run();
    {
        std::lock_guard<std::mutex> guard(lock);
        done = true;
    }
    ended.notify_one();
    watchdog.join();
}

}  // namespace ductest
