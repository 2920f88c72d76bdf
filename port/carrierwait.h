#pragma once
// The waits a stage may make besides the record calls. On a fiber each
// parks only that fiber while its carrier runs the others; on a plain thread
// it simply blocks. Once the fiber's carrier is interrupted (the stop step),
// the waits that give way to a stop return at once.
#include <poll.h>

#include <chrono>
#include <cstddef>
#include <functional>

namespace port {

// As poll(2): the number of entries with events, 0 at the time limit (a
// negative limit is none), -1 with errno set; on an interrupted carrier -1
// with ECANCELED.
int PollFds(pollfd* fds, size_t count, int timeoutMs);

// Sleeps until `deadline`; false when an interrupt of the carrier ended it first.
bool SleepUntil(std::chrono::steady_clock::time_point deadline);
bool SleepFor(std::chrono::nanoseconds span);

// Whether the calling fiber's carrier has been interrupted; false on a plain thread.
bool IsCarrierInterrupted();

// Runs `work` on a helper thread while the calling fiber is parked, and
// returns once it has returned: for a call that blocks in the kernel with
// nothing a carrier can wait on (a lock, a slow read). On a plain thread it
// runs `work` at once. Without it such a call holds up every other stage of
// the run until it returns. `work` must not throw.
void RunBlocking(const std::function<void()>& work);

}  // namespace port
