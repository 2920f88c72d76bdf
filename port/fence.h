#pragma once
// The store-load fence of the record calls' wait protocol (a waiter
// announces itself, then looks; a partner changes the state, then looks for
// a waiter). The fibers of a carrier all run on one thread, so between them
// program order is enough: a fiber's fence is a compiler barrier only. Every
// other thread (a stage's own thread, a helper, the monitor) makes a heavy
// barrier that orders the fibers' accesses as a full fence on their thread
// would. Without that barrier from the kernel, every side makes a full fence.
#include <atomic>

namespace port {

class Fiber;

namespace fencing {
// Set once the kernel's expedited barrier is registered for the process.
extern const bool g_asymmetric;
// The fiber the calling thread runs now, or null (port/fiber.cpp).
extern __attribute__((tls_model("initial-exec"))) constinit thread_local Fiber* t_fiber;
void HeavyFence();
}  // namespace fencing

inline void StoreLoadFence()
{
    if (fencing::g_asymmetric && fencing::t_fiber != nullptr) {
        std::atomic_signal_fence(std::memory_order_seq_cst);
        return;
    }
    fencing::HeavyFence();
}

// The same for a caller that knows it runs on a fiber.
inline void FiberStoreLoadFence()
{
    if (fencing::g_asymmetric) [[likely]] {
        std::atomic_signal_fence(std::memory_order_seq_cst);
        return;
    }
    fencing::HeavyFence();
}

// One of the two, as the caller knows.
inline void StoreLoadFence(bool onFiber)
{
    if (onFiber)
        FiberStoreLoadFence();
    else
        StoreLoadFence();
}

}  // namespace port
