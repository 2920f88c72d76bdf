#include "port/fiber.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>

#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/timerfd.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <system_error>

#include "port/fence.h"
#include "port/fiberswitch.h"

namespace port {

using fencing::t_fiber;

// The engine is loaded with the program, so the short model serves.
constinit __attribute__((tls_model("initial-exec"))) thread_local Carrier* t_carrier = nullptr;

namespace {

long Membarrier(int command)
{
    return syscall(SYS_membarrier, command, 0, 0);
}

size_t PageSize()
{
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return page;
}

// Stacks with their guard pages, kept for the process: making one costs far
// more than a run of a small pipeline.
struct StackPool {
    std::mutex lock;
    std::vector<void*> kept;
    size_t mapped = 0;
};
constexpr size_t kStacksKept = 256;

StackPool& Pool()
{
    static StackPool* pool = new StackPool();
    return *pool;
}

size_t MapLength()
{
    return Carrier::kStackSize + PageSize();
}

int TakeStack(void** stack)
{
    StackPool& pool = Pool();
    std::lock_guard<std::mutex> guard(pool.lock);
    if (!pool.kept.empty()) {
        *stack = pool.kept.back();
        pool.kept.pop_back();
        return 0;
    }
    if (pool.mapped + 1 > Carrier::FiberLimit())
        return ENOMEM;
    void* base = mmap(nullptr, MapLength(), PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (base == MAP_FAILED)
        return errno;
    if (mprotect(base, PageSize(), PROT_NONE) != 0) {
        const int error = errno;
        munmap(base, MapLength());
        return error;
    }
    ++pool.mapped;
    *stack = base;
    return 0;
}

void GiveStack(void* stack)
{
#ifdef DUCTORA_ASAN
    // The frames that were live when the fiber ended (its entry and its last
    // switch) never returned: their poisoned red zones must not greet the
    // next fiber on this stack.
    constexpr size_t kLiveTop = 64 * 1024;
    __asan_unpoison_memory_region(static_cast<char*>(stack) + MapLength() - kLiveTop, kLiveTop);
#endif
    StackPool& pool = Pool();
    std::lock_guard<std::mutex> guard(pool.lock);
    if (pool.kept.size() < kStacksKept) {
        pool.kept.push_back(stack);
        return;
    }
    munmap(stack, MapLength());
    --pool.mapped;
}

uint32_t ToEpoll(short events)
{
    uint32_t out = 0;
    if (events & (POLLIN | POLLRDNORM))
        out |= EPOLLIN;
    if (events & POLLPRI)
        out |= EPOLLPRI;
    if (events & (POLLOUT | POLLWRNORM))
        out |= EPOLLOUT;
    return out | EPOLLRDHUP;
}

short FromEpoll(uint32_t events, short asked)
{
    short out = 0;
    if (events & EPOLLIN)
        out |= static_cast<short>(asked & (POLLIN | POLLRDNORM));
    if (events & EPOLLPRI)
        out |= POLLPRI;
    if (events & EPOLLOUT)
        out |= static_cast<short>(asked & (POLLOUT | POLLWRNORM));
    if (events & EPOLLERR)
        out |= POLLERR;
    if (events & EPOLLHUP)
        out |= POLLHUP;
    if ((events & EPOLLRDHUP) && (asked & (POLLIN | POLLRDNORM)))
        out |= static_cast<short>(asked & (POLLIN | POLLRDNORM));
    return out;
}

timespec ToTimespec(Carrier::Clock::time_point at)
{
    // The steady clock is CLOCK_MONOTONIC.
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
    timespec t{};
    if (ns > 0) {
        t.tv_sec = static_cast<time_t>(ns / 1000000000);
        t.tv_nsec = static_cast<long>(ns % 1000000000);
    }
    return t;
}

}  // namespace

namespace fencing {

// Whether the kernel's expedited barrier is ours to use (registered once).
const bool g_asymmetric = Membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0;
__attribute__((tls_model("initial-exec"))) constinit thread_local Fiber* t_fiber = nullptr;

void HeavyFence()
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (g_asymmetric)
        Membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED);
}

}  // namespace fencing

void* StackBottom(void* stack)
{
    return static_cast<char*>(stack) + PageSize();
}

struct Carrier::DescriptorWait {
    Waiter* waiter;
    pollfd* entry;
    int fd;
    bool owned;
};

void FiberEntry(void* transfer)
{
    Fiber* self = t_fiber;
    Carrier* carrier = self->carrier_;
#ifndef DUCTORA_STACK_SWITCH
    auto* t = static_cast<bc::transfer_t*>(transfer);
    static_cast<Fiber*>(t->data)->context_ = t->fctx;
#else
    (void)transfer;
#endif
    carrier->Resumed();
    self->body_();
    self->body_ = nullptr;
    self->done_ = true;
    carrier->ended_ = self;
    --carrier->live_;
    carrier->SwitchTo(self, carrier->PickNext());
    // Never resumed: the fiber that runs next gives the stack back.
    std::abort();
}

namespace {

void EntryPoint(bc::transfer_t t)
{
    FiberEntry(&t);
}

}  // namespace

size_t Carrier::FiberLimit()
{
    // Each stack is two mappings; the rest of the process needs its own.
    static const size_t limit = [] {
        long maps = 65530;
        if (std::FILE* f = std::fopen("/proc/sys/vm/max_map_count", "r")) {
            long value = 0;
            if (std::fscanf(f, "%ld", &value) == 1 && value > 0)
                maps = value;
            std::fclose(f);
        }
        const long margin = std::max<long>(4096, maps / 8);
        size_t most = maps > margin ? static_cast<size_t>((maps - margin) / 2) : size_t{0};
#ifdef DUCTORA_TSAN
        // ThreadSanitizer keeps at most 8,192 threads and fibers alive.
        most = std::min<size_t>(most, 7000);
#endif
        return most;
    }();
    return limit;
}

Carrier::Carrier()
{
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    timer_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    if (epoll_ < 0 || wake_ < 0 || timer_ < 0) {
        const int error = errno;
        for (int fd : {epoll_, wake_, timer_})
            if (fd >= 0)
                close(fd);
        throw std::system_error(error, std::generic_category(), "carrier");
    }
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.ptr = &wake_;
    epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &ev);
    ev.data.ptr = &timer_;
    epoll_ctl(epoll_, EPOLL_CTL_ADD, timer_, &ev);
    loopRecord_.reset(new Fiber(this, {}));
    loop_ = loopRecord_.get();
}

Carrier::~Carrier()
{
    close(epoll_);
    close(wake_);
    close(timer_);
}

Carrier* Carrier::Current()
{
    return t_carrier;
}

Fiber* Carrier::CurrentFiber()
{
    return t_fiber;
}

int Carrier::Spawn(std::function<void()> body)
{
    void* stack = nullptr;
    const int error = TakeStack(&stack);
    if (error != 0)
        return error;
    std::unique_ptr<Fiber> fiber(new Fiber(this, std::move(body)));
    fiber->stack_ = stack;
    // The stacks' tops sit a multiple of the page apart: each starts at a
    // colour of its own, so the hot frames of many fibers do not all fall
    // into the same cache sets.
    const size_t colour = (fibers_.size() * 17 % 64) * 64;
    fiber->context_ = bc::make_fcontext(static_cast<char*>(stack) + MapLength() - colour, kStackSize - colour,
                                        EntryPoint);
#ifdef DUCTORA_TSAN
    fiber->tsanFiber_ = __tsan_create_fiber(0);
#endif
    PushBack(fiber.get());
    fibers_.push_back(std::move(fiber));
    ++live_;
    return 0;
}

Fiber* Carrier::PickOnTurn()
{
    ConsoleMutex::DropLingering();
    if (watched_ != 0 || !timers_.empty() || remotePending_.load(std::memory_order_relaxed))
        Poll(0);
    if (NoneRunnable())
        return loop_;
    // Now and then the fiber that waited longest, so that two fibers that
    // keep waking each other cannot starve the rest.
    return PopBack();
}

#ifdef DUCTORA_ASAN
void Carrier::FinishSwitch()
{
    const void* bottom = nullptr;
    size_t size = 0;
    __sanitizer_finish_switch_fiber(running_->fakeStack_, &bottom, &size);
    if (switchedFrom_ == loop_) {
        loopBottom_ = bottom;
        loopSize_ = size;
    }
}
#endif

void Carrier::Finished(Fiber* fiber)
{
    GiveStack(fiber->stack_);
    fiber->stack_ = nullptr;
    fiber->context_ = nullptr;
    fiber->point_ = {};
#ifdef DUCTORA_TSAN
    __tsan_destroy_fiber(fiber->tsanFiber_);
    fiber->tsanFiber_ = nullptr;
#endif
}

void Carrier::Suspend()
{
    SuspendRunning();
}

// A fiber's park (port/fiberswitch.h) and unpark are here, with the run
// queue, rather than with the waiter.
void Waiter::Park()
{
    if (fiber_ == nullptr) {
        ParkThread();
        return;
    }
    ParkFiber();
}

void Waiter::Unpark()
{
    UnparkNear();
}

void Waiter::UnparkFar()
{
    if (fiber_ == nullptr)
        UnparkThread();
    else
        fiber_->GetCarrier().UnparkFromElsewhere(fiber_);
}

void Carrier::UnparkFromElsewhere(Fiber* fiber)
{
    {
        std::lock_guard<std::mutex> guard(remoteLock_);
        remote_.push_back(fiber);
    }
    remotePending_.store(true, std::memory_order_seq_cst);
    if (sleeping_.load(std::memory_order_seq_cst)) {
        const uint64_t one = 1;
        while (write(wake_, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }
}

void Carrier::Kick()
{
    kicked_.store(true, std::memory_order_seq_cst);
    remotePending_.store(true, std::memory_order_seq_cst);
    if (t_carrier != this && sleeping_.load(std::memory_order_seq_cst)) {
        const uint64_t one = 1;
        while (write(wake_, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }
}

void Carrier::TakeRemote()
{
    if (!remotePending_.exchange(false, std::memory_order_seq_cst))
        return;
    if (kicked_.exchange(false, std::memory_order_seq_cst) && kickHook_)
        kickHook_();
    std::vector<Fiber*> taken;
    {
        std::lock_guard<std::mutex> guard(remoteLock_);
        taken.swap(remote_);
    }
    // A wake-up that comes late finds the fiber running, or in a later wait
    // that it then ends spuriously (the owner looks again).
    for (Fiber* fiber : taken)
        if (!fiber->done_)
            fiber->waiter_.UnparkOnCarrier();
    if (wakeAll_.exchange(false))
        WakeAll();
}

void Carrier::Interrupt()
{
    interrupted_.store(true, std::memory_order_release);
    wakeAll_.store(true);
    if (t_carrier == this) {
        wakeAll_.store(false);
        WakeAll();
        return;
    }
    remotePending_.store(true, std::memory_order_seq_cst);
    const uint64_t one = 1;
    while (write(wake_, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void Carrier::WakeAll()
{
    for (auto& fiber : fibers_)
        if (!fiber->done_)
            fiber->waiter_.Unpark();
}

void Carrier::Poll(int timeoutMs)
{
    if (timeoutMs != 0) {
        sleeping_.store(true, std::memory_order_seq_cst);
        if (remotePending_.load(std::memory_order_seq_cst))
            timeoutMs = 0;
    }
    epoll_event events[64];
    int count = epoll_wait(epoll_, events, 64, timeoutMs);
    sleeping_.store(false, std::memory_order_relaxed);
    for (int i = 0; i < count; ++i) {
        void* tag = events[i].data.ptr;
        if (tag == &wake_) {
            uint64_t value;
            while (read(wake_, &value, sizeof value) < 0 && errno == EINTR) {
            }
        } else if (tag == &timer_) {
            uint64_t value;
            while (read(timer_, &value, sizeof value) < 0 && errno == EINTR) {
            }
            armed_ = Clock::time_point::max();
        } else {
            auto* wait = static_cast<DescriptorWait*>(tag);
            wait->entry->revents = FromEpoll(events[i].events, wait->entry->events);
            if (wait->entry->revents == 0)
                wait->entry->revents = POLLERR;
            wait->waiter->Unpark();
        }
    }
    if (!timers_.empty())
        FireTimers();
    TakeRemote();
}

void Carrier::ArmTimer()
{
    const Clock::time_point earliest = timers_.empty() ? Clock::time_point::max() : timers_.begin()->first;
    if (earliest >= armed_ && armed_ != Clock::time_point::max())
        return;
    if (earliest == Clock::time_point::max())
        return;
    itimerspec spec{};
    spec.it_value = ToTimespec(earliest);
    if (spec.it_value.tv_sec == 0 && spec.it_value.tv_nsec == 0)
        spec.it_value.tv_nsec = 1;
    timerfd_settime(timer_, TFD_TIMER_ABSTIME, &spec, nullptr);
    armed_ = earliest;
}

void Carrier::FireTimers()
{
    const Clock::time_point now = Clock::now();
    while (!timers_.empty() && timers_.begin()->first <= now) {
        Waiter* waiter = timers_.begin()->second;
        timers_.erase(timers_.begin());
        waiter->Unpark();
    }
    ArmTimer();
}

bool Carrier::ParkUntil(Waiter& waiter, Clock::time_point deadline)
{
    timers_.emplace(deadline, &waiter);
    ArmTimer();
    Suspend();
    // Gone already when it fired.
    auto range = timers_.equal_range(deadline);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == &waiter) {
            timers_.erase(it);
            break;
        }
    }
    return Clock::now() < deadline;
}

int Carrier::WaitDescriptors(pollfd* fds, size_t count, const Clock::time_point* deadline)
{
    Waiter& waiter = running_->waiter_;
    std::vector<DescriptorWait> waits(count);
    int ready = 0;
    for (size_t i = 0; i < count; ++i) {
        pollfd& entry = fds[i];
        entry.revents = 0;
        waits[i] = {&waiter, &entry, -1, false};
        if (entry.fd < 0)
            continue;
        epoll_event ev{};
        ev.events = ToEpoll(entry.events) | EPOLLONESHOT;
        ev.data.ptr = &waits[i];
        int fd = entry.fd;
        bool owned = false;
        int rc = epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev);
        if (rc != 0 && errno == EEXIST) {
            // Another fiber waits on the same descriptor: a copy of it is a
            // key of its own.
            fd = fcntl(entry.fd, F_DUPFD_CLOEXEC, 0);
            owned = fd >= 0;
            rc = fd >= 0 ? epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev) : -1;
        }
        if (rc == 0) {
            waits[i].fd = fd;
            waits[i].owned = owned;
            ++watched_;
            continue;
        }
        const int error = errno;
        if (owned)
            close(fd);
        // A regular file is always ready, as poll says.
        entry.revents = error == EPERM ? static_cast<short>(entry.events & (POLLIN | POLLOUT | POLLRDNORM | POLLWRNORM))
                                       : static_cast<short>(POLLNVAL);
        ++ready;
    }
    bool cancelled = false;
    auto any = [&] {
        for (size_t i = 0; i < count; ++i)
            if (fds[i].revents != 0)
                return true;
        return false;
    };
    while (ready == 0) {
        waiter.Prepare();
        if (any()) {
            waiter.Cancel();
            break;
        }
        if (IsInterrupted()) {
            waiter.Cancel();
            cancelled = true;
            break;
        }
        if (deadline != nullptr) {
            if (!waiter.ParkUntil(*deadline) && !any())
                break;
        } else {
            waiter.Park();
        }
    }
    for (DescriptorWait& wait : waits) {
        if (wait.fd < 0)
            continue;
        epoll_ctl(epoll_, EPOLL_CTL_DEL, wait.fd, nullptr);
        --watched_;
        if (wait.owned)
            close(wait.fd);
    }
    ready = 0;
    for (size_t i = 0; i < count; ++i)
        if (fds[i].revents != 0)
            ++ready;
    if (ready == 0 && cancelled) {
        errno = ECANCELED;
        return -1;
    }
    return ready;
}

void Carrier::Run(const std::function<bool()>& enough)
{
    Carrier* outerCarrier = t_carrier;
    Fiber* outerFiber = t_fiber;
    t_carrier = this;
    t_fiber = nullptr;
    running_ = loop_;
#ifdef DUCTORA_TSAN
    loop_->tsanFiber_ = __tsan_get_current_fiber();
#endif
    for (;;) {
        TakeRemote();
        if (!NoneRunnable()) {
            Fiber* next = PopFront();
            SwitchTo(loop_, next);
            continue;
        }
        if (live_ == 0 || (enough && enough()))
            break;
        // Nobody else waits for the console while this process sleeps.
        ConsoleMutex::DropLingering();
        Poll(-1);
    }
    ConsoleMutex::DropLingering();
    t_carrier = outerCarrier;
    t_fiber = outerFiber;
}

}  // namespace port
