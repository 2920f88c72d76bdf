#include "port/interrupt.h"

#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <mutex>
#include <set>
#include <thread>

#include "port/childend.h"

namespace port {

namespace {

constexpr std::chrono::seconds kGrace{5};

struct InterruptState {
    std::mutex lock;
    StopRequest request = nullptr;
    void* context = nullptr;
    unsigned long generation = 0;  // one more for every command that sets a request
    void (*halt)() = nullptr;
    std::mutex filesLock;
    std::set<std::string> files;
};

InterruptState& State()
{
    // Never destroyed: the interrupt thread lives until the process ends.
    static InterruptState* state = new InterruptState();
    return *state;
}

std::atomic<int> g_signal{0};

sigset_t Interrupts()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

[[noreturn]] void ForcedExit(int signal)
{
    InterruptState& state = State();
    // The owner of the lock may be the very stage that holds the carrier: a
    // short wait, then the files as they are.
    std::unique_lock<std::mutex> guard(state.filesLock, std::defer_lock);
    for (int i = 0; i < 100 && !guard.try_lock(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (guard.owns_lock())
        for (const std::string& path : state.files)
            unlink(path.c_str());
    // The children the run waits for would outlive it: they are asked to
    // end, and made to after a grace.
    EndAwaitedChildren();
    // The process ends here, whatever its other threads do: no exit
    // handlers, nothing that could wait for the stage that holds on.
    syscall(SYS_exit_group, 128 + signal);
    _exit(128 + signal);
}

// Waits for the next interrupt; until `deadline` when given: 0 then.
int NextInterrupt(const sigset_t& set, const std::chrono::steady_clock::time_point* deadline)
{
    for (;;) {
        int signal;
        if (deadline == nullptr) {
            signal = sigwaitinfo(&set, nullptr);
        } else {
            const auto left = *deadline - std::chrono::steady_clock::now();
            if (left <= std::chrono::steady_clock::duration::zero())
                return 0;
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            timespec limit{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
            signal = sigtimedwait(&set, nullptr, &limit);
            if (signal < 0 && errno == EAGAIN)
                continue;  // the loop looks at the deadline
        }
        if (signal > 0)
            return signal;
    }
}

void Watch()
{
    const sigset_t set = Interrupts();
    InterruptState& state = State();
    int first = NextInterrupt(set, nullptr);
    g_signal.store(first);
    unsigned long generation;
    {
        std::lock_guard<std::mutex> guard(state.lock);
        if (state.halt)
            state.halt();
        if (state.request)
            state.request(state.context);
        generation = state.request ? state.generation : 0;
    }
    // A run that has not ended within the grace, or a second interrupt,
    // ends the process. Without a run only a second interrupt does.
    const auto deadline = std::chrono::steady_clock::now() + kGrace;
    for (;;) {
        const bool running = [&] {
            std::lock_guard<std::mutex> guard(state.lock);
            return generation != 0 && state.request != nullptr && state.generation == generation;
        }();
        const auto step = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
        const auto until = running ? std::min(step, deadline) : step;
        const int next = NextInterrupt(set, &until);
        if (next != 0)
            ForcedExit(next);
        if (running && std::chrono::steady_clock::now() >= deadline)
            ForcedExit(first);
    }
}

}  // namespace

void InstallInterrupts()
{
    signal(SIGXFSZ, SIG_IGN);
    const sigset_t set = Interrupts();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    try {
        std::thread(Watch).detach();
    } catch (...) {
        // No thread: the signals keep their default, as before.
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    }
}

void SetStopRequest(StopRequest request, void* context)
{
    InterruptState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.request = request;
    state.context = context;
    if (request != nullptr)
        ++state.generation;
}

void SetHaltRequest(void (*request)())
{
    InterruptState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.halt = request;
}

bool WasInterrupted()
{
    return InterruptSignal() != 0;
}

int InterruptSignal()
{
    if (const int taken = g_signal.load())
        return taken;
    // Sent, and waiting for this thread: a hang-up may reach a console read
    // before its SIGHUP reaches the interrupt thread.
    sigset_t pending;
    if (sigpending(&pending) == 0)
        for (int signal : {SIGINT, SIGTERM, SIGHUP})
            if (sigismember(&pending, signal) == 1)
                return signal;
    return 0;
}

void KeepTemporaryFile(const std::string& path)
{
    InterruptState& state = State();
    std::lock_guard<std::mutex> guard(state.filesLock);
    state.files.insert(path);
}

void DropTemporaryFile(const std::string& path)
{
    InterruptState& state = State();
    std::lock_guard<std::mutex> guard(state.filesLock);
    state.files.erase(path);
}

}  // namespace port
