#include "port/childtie.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace port {

namespace {

struct Tied {
    ChildProcess child;
    std::vector<Marker> markers;
};

// One thread of the process watches every tied child, however many there are:
// it waits on their pidfds and an eventfd that announces new ones. It lives
// in the engine library, which stays loaded for the process's life, so it may
// outlive the stage (and the plug-in) that started a child.
class Watcher {
public:
    // Never destroyed: the thread may still wait while the process exits.
    static Watcher* Get()
    {
        static Watcher* watcher = Start();
        return watcher;
    }

    void Add(std::unique_ptr<Tied> tied)
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_pending.push_back(std::move(tied));
        }
        uint64_t one = 1;
        ssize_t ignored = write(m_wake, &one, sizeof one);
        (void)ignored;
    }

private:
    static Watcher* Start()
    {
        int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake < 0)
            return nullptr;
        Watcher* watcher = new Watcher;
        watcher->m_wake = wake;
        try {
            std::thread([watcher] { watcher->Loop(); }).detach();
        } catch (...) {
            close(wake);
            delete watcher;
            return nullptr;
        }
        return watcher;
    }

    void Loop()
    {
        std::vector<std::unique_ptr<Tied>> watched;
        std::vector<pollfd> fds;
        for (;;) {
            fds.assign(1, pollfd{m_wake, POLLIN, 0});
            for (const auto& tied : watched)
                fds.push_back(pollfd{tied->child.PidFd(), POLLIN, 0});
            int ready = poll(fds.data(), fds.size(), -1);
            if (ready < 0) {
                // The descriptors are ours and stay valid; only a short
                // memory makes poll fail, and that passes.
                if (errno != EINTR)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            for (size_t i = watched.size(); i-- > 0;) {
                if (fds[i + 1].revents == 0)
                    continue;
                watched[i]->child.Reap();
                RetireMarkers(watched[i]->markers);
                watched.erase(watched.begin() + static_cast<std::ptrdiff_t>(i));
            }
            if (fds[0].revents != 0) {
                uint64_t count;
                ssize_t ignored = read(m_wake, &count, sizeof count);
                (void)ignored;
                std::lock_guard<std::mutex> hold(m_lock);
                for (auto& tied : m_pending)
                    watched.push_back(std::move(tied));
                m_pending.clear();
            }
        }
    }

    std::mutex m_lock;
    std::vector<std::unique_ptr<Tied>> m_pending;  // under m_lock
    int m_wake = -1;
};

}  // namespace

void RetireMarkers(std::vector<Marker>& markers)
{
    for (Marker& marker : markers)
        marker.Release();
    markers.clear();
}

bool WatchUntilEnd(ChildProcess& child, std::vector<Marker>& markers)
{
    Watcher* watcher = child.PidFd() >= 0 ? Watcher::Get() : nullptr;
    if (watcher == nullptr)
        return false;
    std::unique_ptr<Tied> tied;
    try {
        tied = std::make_unique<Tied>();
    } catch (...) {
        return false;  // nothing moved yet: the caller still has both
    }
    tied->child = std::move(child);
    tied->markers = std::move(markers);
    try {
        watcher->Add(std::move(tied));
    } catch (...) {
        // Out of memory in the hand-over: the child is dropped, collected
        // if it has ended.
    }
    return true;
}

void ReleaseAtChildEnd(ChildProcess child, std::vector<Marker> markers)
{
    // Nothing can watch it: the markers go now, the child is still collected
    // if it has ended by the time it is dropped.
    if (!WatchUntilEnd(child, markers))
        RetireMarkers(markers);
}

}  // namespace port
