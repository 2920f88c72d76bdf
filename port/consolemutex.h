#pragma once
// The console mutex "CApplMessage-%.8u": keeps the lines of every stage and
// every process on one console whole. Owner-recursive; in-process an owner
// (a fiber, or a plain thread) and a depth, across processes an exclusive
// flock on its file in the private directory, taken on the outermost acquire
// and dropped on the outermost release. A fiber that waits for it is parked
// and lets the owner run. A dead owner's lock is dropped by the kernel.
// While a process keeps the file open it holds a read lock on its second
// byte, so the directory's sweep leaves the file, and the last process to
// end removes it.
//
// A fiber's outermost release keeps the flock a while (it lingers) when no
// other process waits for it, so that a display of many lines costs no lock
// call a line: the next acquire in this process takes it over. A process
// that waits says so with a read lock on the file's first byte, which the
// holder looks for at most once a millisecond; the carrier drops a lingering
// lock every few hundred switches, before it sleeps and when its run ends.
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace port {

class Waiter;

// "CApplMessage-" and the console identity, at least eight digits.
std::string ConsoleMutexName(unsigned console);

class ConsoleMutex {
public:
    // The one object of this process for that console: flock locks belong to
    // an open file description, so two objects in one process would not
    // exclude each other's threads. Never destroyed (lines are written until
    // the very end).
    static ConsoleMutex& ForConsole(unsigned console);

    ConsoleMutex(const ConsoleMutex&) = delete;
    ConsoleMutex& operator=(const ConsoleMutex&) = delete;

    // Waits without a time limit. Returns 0, or an errno value when the
    // console's file cannot be opened or locked (then not acquired).
    int Lock();
    // Returns 0 and whether it was acquired, or an errno value.
    int TryLock(bool& acquired);
    int LockFor(std::chrono::milliseconds timeout, bool& acquired);
    // One release per successful acquire, by the owning fiber or thread.
    void Unlock();

    const std::string& Name() const { return name_; }

    // Drops the lingering locks of every console mutex of this process; from
    // any thread. Cheap when none lingers.
    static void DropLingering()
    {
        if (s_lingering.load(std::memory_order_relaxed))
            DropAllLingering();
    }

private:
    explicit ConsoleMutex(unsigned console);
    // The in-process part: waits until no other owner holds the mutex, or
    // until `deadline` (false then). True at once for the owner.
    bool TakeLocal(const std::chrono::steady_clock::time_point* deadline);
    // With `linger`, the flock is kept for the next acquire in this process.
    void GiveUpLocal(bool linger);
    int LockAcrossProcesses(const std::chrono::steady_clock::time_point* deadline, bool& acquired);
    int OpenFile();
    int Acquire(const std::chrono::steady_clock::time_point* deadline, bool& acquired);
    // Takes over the lock left lingering by this process; false when none is.
    bool TakeLingering();
    // Whether the locked descriptor is still the file of that name; if not,
    // unlocks and closes it (a cleaner made the file again).
    bool KeepIfStillNamed();
    // Whether the outermost release may keep the lock: only a fiber's, as its
    // carrier drops it, and only while no other process waits.
    bool MayLinger();
    // A lock that waits in another process, seen by its read lock.
    bool WantedElsewhere() const;
    // Says (or stops saying) that this process waits for the lock.
    void Want(bool want) const;
    void DropLingeringLock();
    static void DropAllLingering();
    // At the process's end: lets go of every console's file, and the last
    // process to go removes it.
    static void CloseAllAtExit();
    void CloseAtExit();

    static std::atomic<bool> s_lingering;

    std::string name_;
    std::mutex state_;
    const void* owner_ = nullptr;      // under state_
    std::vector<Waiter*> waiting_;     // under state_
    bool lingering_ = false;           // under state_: locked with nobody owning it here
    // The rest touched only by the owner.
    int depth_ = 0;
    int fd_ = -1;
    unsigned fd_fork_ = 0;  // the fork generation that opened fd_ (port/self.h)
    // When fd_ was last found to be the file of that name.
    std::chrono::steady_clock::time_point checked_ = std::chrono::steady_clock::time_point::min();
    // When another process's wait was last looked for.
    std::chrono::steady_clock::time_point wantChecked_ = std::chrono::steady_clock::time_point::min();
    std::chrono::steady_clock::time_point wantSeen_ = std::chrono::steady_clock::time_point::min();
    std::string path_;
};

// Holds the console mutex for its scope.
class ConsoleLock {
public:
    explicit ConsoleLock(ConsoleMutex& mutex) : mutex_(mutex), error_(mutex.Lock()) {}
    explicit ConsoleLock(unsigned console) : ConsoleLock(ConsoleMutex::ForConsole(console)) {}
    ~ConsoleLock()
    {
        if (error_ == 0)
            mutex_.Unlock();
    }
    ConsoleLock(const ConsoleLock&) = delete;
    ConsoleLock& operator=(const ConsoleLock&) = delete;

    bool Held() const { return error_ == 0; }
    // 0, or the errno value of the failed acquire.
    int Error() const { return error_; }

private:
    ConsoleMutex& mutex_;
    int error_;
};

}  // namespace port
