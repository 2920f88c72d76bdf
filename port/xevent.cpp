#include "port/xevent.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <new>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "port/carrierwait.h"
#include "port/fiber.h"

namespace port {

struct XEventShared {
    std::atomic<uint32_t> magic;  // written last: the event is set up
    uint32_t signalled;
    pthread_mutex_t mutex;
    pthread_cond_t cond;
};

namespace {

constexpr uint32_t kMagic = 0x44584556;  // "DXEV"
constexpr auto kChildSlice = std::chrono::milliseconds(50);

static_assert(std::atomic<uint32_t>::is_always_lock_free);

using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC, as the condition's clock

timespec ToTimespec(Clock::time_point when)
{
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
    if (ns < 0)
        ns = 0;
    timespec ts;
    ts.tv_sec = static_cast<time_t>(ns / 1000000000);
    ts.tv_nsec = static_cast<long>(ns % 1000000000);
    return ts;
}

XEventShared* Map(int fd)
{
    void* p = mmap(nullptr, sizeof(XEventShared), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return p == MAP_FAILED ? nullptr : static_cast<XEventShared*>(p);
}

// Runs under the directory lock on the new file only.
int Initialize(int fd)
{
    if (ftruncate(fd, sizeof(XEventShared)) != 0)
        return errno;
    XEventShared* shared = Map(fd);
    if (!shared)
        return errno;
    shared->signalled = 0;
    pthread_mutexattr_t mattr;
    pthread_condattr_t cattr;
    int error = pthread_mutexattr_init(&mattr);
    if (error == 0) {
        error = pthread_mutexattr_setpshared(&mattr, PTHREAD_PROCESS_SHARED);
        if (error == 0)
            error = pthread_mutexattr_setrobust(&mattr, PTHREAD_MUTEX_ROBUST);
        if (error == 0)
            error = pthread_mutex_init(&shared->mutex, &mattr);
        pthread_mutexattr_destroy(&mattr);
    }
    if (error == 0) {
        error = pthread_condattr_init(&cattr);
        if (error == 0) {
            error = pthread_condattr_setpshared(&cattr, PTHREAD_PROCESS_SHARED);
            if (error == 0)
                error = pthread_condattr_setclock(&cattr, CLOCK_MONOTONIC);
            if (error == 0)
                error = pthread_cond_init(&shared->cond, &cattr);
            pthread_condattr_destroy(&cattr);
        }
    }
    if (error == 0)
        shared->magic.store(kMagic, std::memory_order_release);
    munmap(shared, sizeof(XEventShared));
    return error;
}

// A dead owner left the mutex locked: the state it guards is one word, always
// whole, so the lock is simply made usable again.
int Recover(pthread_mutex_t* mutex, int result)
{
    if (result == EOWNERDEAD)
        return pthread_mutex_consistent(mutex);
    return result;
}

}  // namespace

XEvent::~XEvent()
{
    Close();
}

int XEvent::Open(std::string_view name, OpenMode mode)
{
    Close();
    int error = file_.Open(name, mode, Initialize);
    if (error != 0)
        return error;
    struct stat st;
    if (fstat(file_.Fd(), &st) != 0)
        error = errno;
    else if (st.st_size < static_cast<off_t>(sizeof(XEventShared)))
        error = EPROTO;
    XEventShared* shared = nullptr;
    if (error == 0) {
        shared = Map(file_.Fd());
        if (!shared)
            error = errno;
        else if (shared->magic.load(std::memory_order_acquire) != kMagic)
            error = EPROTO;
    }
    if (error != 0) {
        if (shared)
            munmap(shared, sizeof(XEventShared));
        file_.Release();
        return error;
    }
    shared_ = shared;
    return 0;
}

void XEvent::Close()
{
    if (shared_) {
        munmap(shared_, sizeof(XEventShared));
        shared_ = nullptr;
    }
    file_.Release();
}

int XEvent::Lock()
{
    if (!shared_)
        return EBADF;
    int error = pthread_mutex_lock(&shared_->mutex);
    if (error == EOWNERDEAD) {
        error = Recover(&shared_->mutex, error);
        if (error != 0)
            pthread_mutex_unlock(&shared_->mutex);
    }
    return error;
}

void XEvent::Unlock()
{
    pthread_mutex_unlock(&shared_->mutex);
}

int XEvent::Set()
{
    int error = Lock();
    if (error != 0)
        return error;
    shared_->signalled = 1;
    error = pthread_cond_broadcast(&shared_->cond);
    Unlock();
    return error;
}

int XEvent::Reset()
{
    int error = Lock();
    if (error != 0)
        return error;
    shared_->signalled = 0;
    Unlock();
    return 0;
}

int XEvent::IsSet(bool& set)
{
    int error = Lock();
    if (error != 0)
        return error;
    set = shared_->signalled != 0;
    Unlock();
    return 0;
}

WaitStatus XEvent::Wait(int* error)
{
    return WaitUntil(-1, nullptr, error);
}

WaitStatus XEvent::WaitFor(std::chrono::milliseconds timeout, int* error)
{
    Clock::time_point deadline = Clock::now() + std::max(timeout, std::chrono::milliseconds(0));
    return WaitUntil(-1, &deadline, error);
}

WaitStatus XEvent::WaitOrChildEnd(int pidfd, int* error)
{
    if (pidfd < 0) {
        if (error)
            *error = EBADF;
        return WaitStatus::kFailed;
    }
    return WaitUntil(pidfd, nullptr, error);
}

WaitStatus XEvent::WaitOrChildEndFor(int pidfd, std::chrono::milliseconds timeout, int* error)
{
    if (pidfd < 0) {
        if (error)
            *error = EBADF;
        return WaitStatus::kFailed;
    }
    Clock::time_point deadline = Clock::now() + std::max(timeout, std::chrono::milliseconds(0));
    return WaitUntil(pidfd, &deadline, error);
}

WaitStatus XEvent::WaitUntil(int pidfd, const Clock::time_point* deadline, int* error)
{
    // The wait is on a condition in shared memory, which no carrier can
    // watch: on a fiber it runs on a helper thread, and only the fiber waits.
    if (Carrier::CurrentFiber() != nullptr) {
        WaitStatus status = WaitStatus::kFailed;
        RunBlocking([&] { status = WaitUntil(pidfd, deadline, error); });
        return status;
    }
    auto fail = [error](int code) {
        if (error)
            *error = code;
        return WaitStatus::kFailed;
    };
    for (;;) {
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            int n = poll(&p, 1, 0);
            if (n < 0 && errno != EINTR)
                return fail(errno);
            if (n > 0 && (p.revents & (POLLERR | POLLNVAL)))
                return fail(EBADF);
            if (n > 0 && (p.revents & (POLLIN | POLLHUP)))
                return WaitStatus::kChildEnded;
        }
        int result = Lock();
        if (result != 0)
            return fail(result);
        if (shared_->signalled) {
            Unlock();
            return WaitStatus::kSet;
        }
        Clock::time_point now = Clock::now();
        if (deadline && now >= *deadline) {
            Unlock();
            return WaitStatus::kTimedOut;
        }
        if (deadline || pidfd >= 0) {
            Clock::time_point until = pidfd >= 0 ? now + kChildSlice : *deadline;
            if (deadline)
                until = std::min(until, *deadline);
            timespec ts = ToTimespec(until);
            result = pthread_cond_timedwait(&shared_->cond, &shared_->mutex, &ts);
        } else {
            result = pthread_cond_wait(&shared_->cond, &shared_->mutex);
        }
        result = Recover(&shared_->mutex, result);
        if (result != 0 && result != ETIMEDOUT) {
            Unlock();
            return fail(result);
        }
        bool set = shared_->signalled != 0;
        Unlock();
        if (set)
            return WaitStatus::kSet;
    }
}

}  // namespace port
