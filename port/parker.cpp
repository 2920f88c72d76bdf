#include "port/parker.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace port {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) &&
                  std::atomic<uint32_t>::is_always_lock_free,
              "the futex word is the atomic itself");

void Parker::Park()
{
    const int saved = errno;
    // Returns at once when a Wake came between Prepare and here.
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word_), FUTEX_WAIT_PRIVATE, kParked, nullptr, nullptr,
            0);
    errno = saved;
}

void Parker::Wake()
{
    // One of several partners waking at once makes the call.
    if (word_.exchange(kAwake, std::memory_order_seq_cst) != kParked)
        return;
    const int saved = errno;
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word_), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
    errno = saved;
}

}  // namespace port
