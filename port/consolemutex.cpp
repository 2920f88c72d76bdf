#include "port/consolemutex.h"

#include <algorithm>
#include <cstdlib>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "port/carrierwait.h"
#include "port/fiber.h"
#include "port/objdir.h"
#include "port/self.h"
#include "port/waiter.h"
#include "port/text.h"

namespace port {

namespace {

using Clock = std::chrono::steady_clock;

// A lock on a file that was removed and made again (a cleaner of old files)
// would exclude nobody: lockers reopen this often before giving up.
constexpr int kAttempts = 8;

// How often a lingering lock looks for another process's wait, and how
// long after seeing one each release lets the lock go, as without lingering.
constexpr auto kWantLook = std::chrono::milliseconds(1);
constexpr auto kYield = std::chrono::milliseconds(20);

// Who owns the mutex in this process: the running fiber, else the thread.
const void* Self()
{
    if (const Fiber* fiber = Carrier::CurrentFiber())
        return fiber;
    thread_local const char tag = 0;
    return &tag;
}

struct Registry {
    std::mutex lock;
    std::map<unsigned, ConsoleMutex*> mutexes;
};

Registry& TheRegistry()
{
    static auto* registry = new Registry();
    return *registry;
}

// A read lock on one byte of the file: on the first, a process says it
// waits; on the second, that it keeps the file open (so that no sweep of the
// directory removes it, and the last to go does).
struct flock OneByte(short type, off_t at)
{
    struct flock range{};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = at;
    range.l_len = 1;
    return range;
}

constexpr off_t kWantByte = 0;
constexpr off_t kOpenByte = 1;

}  // namespace

std::atomic<bool> ConsoleMutex::s_lingering{false};

std::string ConsoleMutexName(unsigned console)
{
    return Format("CApplMessage-%.8u", console);
}

ConsoleMutex& ConsoleMutex::ForConsole(unsigned console)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    if (registry.mutexes.empty())
        std::atexit(CloseAllAtExit);
    ConsoleMutex*& slot = registry.mutexes[console];
    if (!slot)
        slot = new ConsoleMutex(console);
    return *slot;
}

void ConsoleMutex::CloseAllAtExit()
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    for (auto& entry : registry.mutexes)
        entry.second->CloseAtExit();
}

void ConsoleMutex::CloseAtExit()
{
    std::lock_guard<std::mutex> guard(state_);
    // Still owned (a thread writes a line as the process ends): it stays,
    // and the next start's sweep removes it.
    if (owner_ != nullptr || fd_ < 0 || fd_fork_ != ForkGeneration())
        return;
    DirectoryLock lock;
    if (lock.AcquireFor(path_) == 0) {
        struct flock gone = OneByte(F_UNLCK, kOpenByte);
        fcntl(fd_, F_OFD_SETLK, &gone);
        RemoveIfNotHeld(fd_, path_);
    }
    flock(fd_, LOCK_UN);
    close(fd_);
    fd_ = -1;
    lingering_ = false;
}

void ConsoleMutex::DropAllLingering()
{
    // Cleared first: a lock that starts to linger meanwhile sets it again.
    s_lingering.store(false, std::memory_order_relaxed);
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    for (auto& entry : registry.mutexes)
        entry.second->DropLingeringLock();
}

void ConsoleMutex::DropLingeringLock()
{
    std::lock_guard<std::mutex> guard(state_);
    if (!lingering_ || owner_ != nullptr)
        return;
    lingering_ = false;
    // After a fork the descriptor and its lock are the parent's.
    if (fd_ >= 0 && fd_fork_ == ForkGeneration())
        flock(fd_, LOCK_UN);
}

bool ConsoleMutex::TakeLingering()
{
    {
        std::lock_guard<std::mutex> guard(state_);
        if (!lingering_)
            return false;
        lingering_ = false;
    }
    return fd_ >= 0 && fd_fork_ == ForkGeneration() && KeepIfStillNamed();
}

bool ConsoleMutex::KeepIfStillNamed()
{
    // Looked at on the first lock and then at most once a second, so that a
    // display of many lines costs no more than a lock and an unlock a line.
    const Clock::time_point now = Clock::now();
    if (now < checked_ + std::chrono::seconds(1))
        return true;
    if (NamesSameFile(fd_, path_)) {
        checked_ = now;
        return true;
    }
    flock(fd_, LOCK_UN);
    close(fd_);
    fd_ = -1;
    return false;
}

bool ConsoleMutex::MayLinger()
{
    if (Carrier::CurrentFiber() == nullptr || fd_ < 0 || fd_fork_ != ForkGeneration())
        return false;
    const Clock::time_point now = Clock::now();
    if (now < wantChecked_ + kWantLook)
        return true;
    if (now < wantSeen_ + kYield)
        return false;
    wantChecked_ = now;
    if (!WantedElsewhere())
        return true;
    wantSeen_ = now;
    return false;
}

bool ConsoleMutex::WantedElsewhere() const
{
    struct flock probe = OneByte(F_WRLCK, kWantByte);
    // Unknown counts as wanted: the lock is then let go as without lingering.
    return fcntl(fd_, F_OFD_GETLK, &probe) != 0 || probe.l_type != F_UNLCK;
}

void ConsoleMutex::Want(bool want) const
{
    struct flock mark = OneByte(want ? F_RDLCK : F_UNLCK, kWantByte);
    fcntl(fd_, F_OFD_SETLK, &mark);
}

ConsoleMutex::ConsoleMutex(unsigned console) : name_(ConsoleMutexName(console)) {}

int ConsoleMutex::OpenFile()
{
    if (fd_ >= 0) {
        // An inherited descriptor shares the parent's open file description,
        // and with it the parent's lock: a forked child opens its own.
        if (fd_fork_ == ForkGeneration())
            return 0;
        close(fd_);
        fd_ = -1;
    }
    std::string path;
    int error = ObjectPath(name_, path);
    if (error != 0)
        return error;
    // Made and marked as kept under the directory lock, so no sweep takes it
    // in between.
    DirectoryLock lock;
    error = lock.AcquireFor(path);
    if (error != 0)
        return error;
    int fd = -1;
    error = OpenOwnedFile(path, O_CREAT, fd);
    if (error != 0)
        return error;
    struct flock kept = OneByte(F_RDLCK, kOpenByte);
    if (fcntl(fd, F_OFD_SETLK, &kept) != 0) {
        error = errno;
        close(fd);
        return error;
    }
    fd_ = fd;
    fd_fork_ = ForkGeneration();
    checked_ = Clock::time_point::min();
    path_ = std::move(path);
    return 0;
}

int ConsoleMutex::LockAcrossProcesses(const Clock::time_point* deadline, bool& acquired)
{
    acquired = false;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        int error = OpenFile();
        if (error != 0)
            return error;
        // Said while this process waits, so that a lingering holder lets go.
        struct Wanting {
            const ConsoleMutex* mutex;
            bool on = false;
            void Start()
            {
                if (!on)
                    mutex->Want(true);
                on = true;
            }
            ~Wanting()
            {
                if (on)
                    mutex->Want(false);
            }
        } wanting{this};
        if (!deadline && Carrier::CurrentFiber() == nullptr) {
            while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
                if (errno == EINTR)
                    continue;
                if (errno != EWOULDBLOCK)
                    return errno;
                wanting.Start();
                while (flock(fd_, LOCK_EX) != 0) {
                    if (errno != EINTR)
                        return errno;
                }
                break;
            }
        } else {
            // Held by another process: only this fiber waits (a thread with
            // a time limit polls too), looking again after a growing pause
            // of up to 10 ms; flock itself has no time limit. A stop of the
            // run ends a fiber's wait: without a limit that is ECANCELED,
            // and the caller writes its line without the lock.
            auto pause = std::chrono::milliseconds(1);
            while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
                if (errno == EINTR)
                    continue;
                if (errno != EWOULDBLOCK)
                    return errno;
                wanting.Start();
                Clock::duration wait = pause;
                if (deadline) {
                    const Clock::time_point now = Clock::now();
                    if (now >= *deadline)
                        return 0;
                    wait = std::min<Clock::duration>(pause, *deadline - now);
                }
                if (!SleepFor(wait))
                    return deadline ? 0 : ECANCELED;
                pause = std::min(pause * 2, std::chrono::milliseconds(10));
            }
        }
        if (KeepIfStillNamed()) {
            acquired = true;
            return 0;
        }
    }
    return EAGAIN;
}

bool ConsoleMutex::TakeLocal(const Clock::time_point* deadline)
{
    const void* me = Self();
    std::unique_lock<std::mutex> guard(state_);
    if (owner_ == me)
        return true;
    while (owner_ != nullptr) {
        // Announced under the lock: the owner's release cannot be missed.
        Waiter& waiter = Waiter::Current();
        waiting_.push_back(&waiter);
        waiter.Prepare();
        guard.unlock();
        bool inTime = true;
        if (deadline)
            inTime = waiter.ParkUntil(*deadline);
        else
            waiter.Park();
        guard.lock();
        waiting_.erase(std::find(waiting_.begin(), waiting_.end(), &waiter));
        if (!inTime && owner_ != nullptr)
            return false;
    }
    owner_ = me;
    return true;
}

void ConsoleMutex::GiveUpLocal(bool linger)
{
    std::lock_guard<std::mutex> guard(state_);
    if (linger) {
        lingering_ = true;
        s_lingering.store(true, std::memory_order_relaxed);
    }
    owner_ = nullptr;
    for (Waiter* waiter : waiting_)
        waiter->Unpark();
}

int ConsoleMutex::Acquire(const Clock::time_point* deadline, bool& acquired)
{
    acquired = false;
    if (!TakeLocal(deadline))
        return 0;
    if (depth_ == 0 && !TakeLingering()) {
        int error = LockAcrossProcesses(deadline, acquired);
        if (error == 0 && !acquired && !deadline)
            error = EAGAIN;
        if (error != 0 || !acquired) {
            GiveUpLocal(false);
            return error;
        }
    }
    ++depth_;
    acquired = true;
    return 0;
}

int ConsoleMutex::Lock()
{
    bool acquired = false;
    return Acquire(nullptr, acquired);
}

int ConsoleMutex::TryLock(bool& acquired)
{
    return LockFor(std::chrono::milliseconds(0), acquired);
}

int ConsoleMutex::LockFor(std::chrono::milliseconds timeout, bool& acquired)
{
    const Clock::time_point deadline = Clock::now() + std::max(timeout, std::chrono::milliseconds(0));
    return Acquire(&deadline, acquired);
}

void ConsoleMutex::Unlock()
{
    {
        std::lock_guard<std::mutex> guard(state_);
        if (owner_ != Self() || depth_ <= 0)
            return;
    }
    if (--depth_ == 0) {
        const bool linger = MayLinger();
        if (!linger)
            flock(fd_, LOCK_UN);
        GiveUpLocal(linger);
    }
}

}  // namespace port
