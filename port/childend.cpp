#include "port/childend.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace port {
namespace {

// The thread that forks the children the run waits for. It is never
// destroyed and never ends, so their parent-death signal fires only when the
// process ends. Every signal is blocked on it: no handler runs in a child
// before its exec.
class Starter {
public:
    static Starter* Get()
    {
        static Starter* starter = Start();
        return starter;
    }

    // The thread belongs to the process that started it: a process forked
    // from that one (without an exec) has no such thread.
    bool Ours() const { return m_owner == getpid(); }

    pid_t Run(const std::function<pid_t()>& fork)
    {
        Job job{&fork};
        std::unique_lock<std::mutex> hold(m_lock);
        m_jobs.push_back(&job);
        m_wake.notify_one();
        m_done.wait(hold, [&job] { return job.done; });
        errno = job.error;
        return job.pid;
    }

private:
    struct Job {
        const std::function<pid_t()>* fork;
        pid_t pid = -1;
        int error = 0;
        bool done = false;
    };

    static Starter* Start()
    {
        Starter* starter = new Starter;
        sigset_t all, old;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &old);
        try {
            std::thread([starter] { starter->Loop(); }).detach();
        } catch (...) {
            delete starter;
            starter = nullptr;
        }
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        return starter;
    }

    [[noreturn]] void Loop()
    {
        std::unique_lock<std::mutex> hold(m_lock);
        for (;;) {
            m_wake.wait(hold, [this] { return !m_jobs.empty(); });
            Job* job = m_jobs.front();
            m_jobs.pop_front();
            hold.unlock();
            job->pid = (*job->fork)();
            job->error = errno;
            hold.lock();
            job->done = true;
            m_done.notify_all();
        }
    }

    const pid_t m_owner = getpid();
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<Job*> m_jobs;  // under m_lock
};

struct AwaitedList {
    std::mutex lock;
    std::vector<int> pidfds;
};

AwaitedList& Awaited()
{
    // Never destroyed: the forced exit may look at it while the process ends.
    static AwaitedList* list = new AwaitedList;
    return *list;
}

void SignalAll(const std::vector<int>& pidfds, int signal)
{
    for (int pidfd : pidfds)
        syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0);
}

// Waits until every child has ended or the deadline has passed; returns the
// pidfds of those still running.
std::vector<int> AwaitEnds(std::vector<int> running, std::chrono::steady_clock::time_point deadline)
{
    while (!running.empty()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        std::vector<pollfd> fds;
        for (int pidfd : running)
            fds.push_back(pollfd{pidfd, POLLIN, 0});
        const int timeout = static_cast<int>(std::min<long long>(left.count(), INT_MAX));
        if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR)
            break;
        running.clear();
        for (const pollfd& fd : fds)
            if (fd.revents == 0)
                running.push_back(fd.fd);
    }
    return running;
}

}  // namespace

pid_t ForkOnStarterThread(const std::function<pid_t()>& fork)
{
    Starter* starter = Starter::Get();
    return starter != nullptr && starter->Ours() ? starter->Run(fork) : fork();
}

void KeepAwaitedChild(int pidfd)
{
    AwaitedList& list = Awaited();
    std::lock_guard<std::mutex> hold(list.lock);
    try {
        list.pidfds.push_back(pidfd);
    } catch (...) {
        // Unlisted, the child still ends with the process (its death signal).
    }
}

void DropAwaitedChild(int pidfd)
{
    AwaitedList& list = Awaited();
    std::lock_guard<std::mutex> hold(list.lock);
    list.pidfds.erase(std::remove(list.pidfds.begin(), list.pidfds.end(), pidfd), list.pidfds.end());
}

void EndAwaitedChildren(std::chrono::milliseconds grace)
{
    AwaitedList& list = Awaited();
    // Held throughout, so no pidfd is closed (and its number reused) while
    // it is signalled.
    std::lock_guard<std::mutex> hold(list.lock);
    if (list.pidfds.empty())
        return;
    SignalAll(list.pidfds, SIGTERM);
    SignalAll(AwaitEnds(list.pidfds, std::chrono::steady_clock::now() + grace), SIGKILL);
}

}  // namespace port
