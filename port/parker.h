#pragma once
// A thread's parking place: the thread sleeps here in the kernel until a
// partner that has changed what it waits for wakes it.
//
// The owner calls Prepare, looks once more at what it waits for, and then
// either Cancel (it is there) or Park. A partner changes that state with a
// sequentially consistent store and then calls Unpark: either the owner's
// second look sees the change, or Unpark sees the announcement and wakes it.
// Unpark costs one load while nobody sleeps, so it is cheap to call for
// every record.
#include <atomic>
#include <cstdint>

namespace port {

class Parker {
public:
    Parker() = default;
    Parker(const Parker&) = delete;
    Parker& operator=(const Parker&) = delete;

    void Prepare() { word_.store(kParked, std::memory_order_seq_cst); }
    void Cancel() { word_.store(kAwake, std::memory_order_relaxed); }
    // Sleeps until an Unpark after the Prepare, or a spurious wake-up: the
    // caller looks again either way.
    void Park();

    void Unpark()
    {
        if (word_.load(std::memory_order_seq_cst) == kParked)
            Wake();
    }

private:
    void Wake();

    static constexpr uint32_t kAwake = 0;
    static constexpr uint32_t kParked = 1;
    std::atomic<uint32_t> word_{kAwake};
};

}  // namespace port
