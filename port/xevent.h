#pragma once
// The cross-process manual-reset event: a small shared segment in the private
// directory with a robust, process-shared mutex, a condition variable on the
// monotonic clock and the signalled flag. It exists while some process holds
// it, as a holder file.
#include <chrono>
#include <string_view>

#include "port/holder.h"

namespace port {

struct XEventShared;

enum class WaitStatus {
    kSet,         // the event is set
    kTimedOut,    // the time limit passed first
    kChildEnded,  // the watched child process has ended
    kFailed,      // a system call failed; see the error
};

class XEvent {
public:
    XEvent() = default;
    ~XEvent();
    XEvent(const XEvent&) = delete;
    XEvent& operator=(const XEvent&) = delete;

    // kCreateOrOpen and kCreateFresh make the event reset when they create it;
    // kOpenExisting fails with ENOENT when it does not exist. Returns 0 or an
    // errno value (EPROTO: the file is not a set-up event).
    int Open(std::string_view name, OpenMode mode);
    void Close();
    bool IsOpen() const { return shared_ != nullptr; }
    // This handle made the event.
    bool Created() const { return file_.Created(); }

    // Each returns 0 or an errno value.
    int Set();
    int Reset();
    int IsSet(bool& set);

    // Waits until the event is set. `error` (optional) receives the errno
    // value of kFailed.
    WaitStatus Wait(int* error = nullptr);
    WaitStatus WaitFor(std::chrono::milliseconds timeout, int* error = nullptr);

    // Waits until the event is set or the child behind `pidfd` has ended,
    // looking at the child at least every 50 ms. The child's end is reported
    // first when both hold, as the child is the first of the pair.
    WaitStatus WaitOrChildEnd(int pidfd, int* error = nullptr);
    WaitStatus WaitOrChildEndFor(int pidfd, std::chrono::milliseconds timeout, int* error = nullptr);

private:
    WaitStatus WaitUntil(int pidfd, const std::chrono::steady_clock::time_point* deadline, int* error);
    int Lock();
    void Unlock();

    HolderFile file_;
    XEventShared* shared_ = nullptr;
};

}  // namespace port
