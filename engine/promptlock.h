#pragma once
// The console mutex, held from a prompt until its input has been read (the
// console stage's entries, the trace's commands). The wait for it gives way
// to a stop of the run; a mutex that cannot be had at all does not keep the
// user from typing.
#include <chrono>

#include "port/consolemutex.h"

class CPromptLock {
public:
    // `run` is what says the run stops (the manager, or a stage's services).
    template <class Run>
    CPromptLock(port::ConsoleMutex& mutex, const Run& run) : m_mutex(mutex)
    {
        while (!run.IsStopping()) {
            bool acquired = false;
            if (m_mutex.LockFor(std::chrono::milliseconds(200), acquired) != 0)
                return;
            if (acquired) {
                m_held = true;
                return;
            }
        }
    }
    ~CPromptLock() { Release(); }
    CPromptLock(const CPromptLock&) = delete;
    CPromptLock& operator=(const CPromptLock&) = delete;

    void Release()
    {
        if (m_held)
            m_mutex.Unlock();
        m_held = false;
    }

private:
    port::ConsoleMutex& m_mutex;
    bool m_held = false;
};
