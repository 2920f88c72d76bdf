#pragma once
// Children the run waits for end with their parent. Each is forked on the
// process's one starter thread, which lives as long as the process, and is
// given a parent-death signal (SIGKILL), so it also ends when the parent dies
// without a chance to clean up (the signal follows the thread that forked,
// and a stage's thread or a helper thread may end long before the process).
// Each is also listed until it is collected, so an end of the process that
// can still act (the forced exit after an interrupt, the host's own end)
// asks it to end first: a SIGTERM, then a SIGKILL after a grace.
#include <sys/types.h>

#include <chrono>
#include <functional>

namespace port {

// How long a listed child has between the SIGTERM and the SIGKILL.
constexpr std::chrono::milliseconds kChildEndGrace{1000};

// Runs `fork` (which forks and returns the pid, or -1 with errno set) on the
// starter thread and returns its result to the caller, errno included. Where
// no starter thread can be had it runs on the calling thread.
pid_t ForkOnStarterThread(const std::function<pid_t()>& fork);

// The list of children the process waits for, by their pidfds: a pidfd is
// dropped before it is closed.
void KeepAwaitedChild(int pidfd);
void DropAwaitedChild(int pidfd);

// SIGTERM to every listed child, up to `grace` for them all to end, then
// SIGKILL to those still running. Safe from any thread.
void EndAwaitedChildren(std::chrono::milliseconds grace = kChildEndGrace);

}  // namespace port
