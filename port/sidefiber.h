#pragma once
// A fiber that a fiber starts beside itself on its own carrier and later
// waits for: work that must wait in two places at once (one side for a
// record, the other for its reader) without a thread of its own. Both run
// on the carrier's thread, so they never run at the same time and share
// their data without a lock.
#include <functional>

namespace port {

class Waiter;

class SideFiber {
public:
    SideFiber() = default;
    SideFiber(const SideFiber&) = delete;
    SideFiber& operator=(const SideFiber&) = delete;
    // A fiber still running is waited for, never abandoned.
    ~SideFiber();

    // Makes a fiber of the calling fiber's carrier that runs `body`; it
    // first runs when the caller next waits. 0, or an errno value: ENOMEM
    // when no stack can be had, EPERM when the caller is no fiber, EBUSY
    // while this one has not been waited for. An exception that escapes
    // `body` ends the process.
    int Start(std::function<void()> body);
    // Parks the calling fiber (of the same carrier) until the body has
    // returned; at once when none was started.
    void Join();
    bool Joinable() const { return started_; }

private:
    bool started_ = false;
    bool ended_ = false;
    Waiter* joiner_ = nullptr;
};

}  // namespace port
