// The stop step: the whole run is cut short at once. Every stream is
// severed and every waiting stage woken, so each record call returns end of
// file and every stage ends by itself; no fiber or thread is ended from
// outside.
#include <algorithm>

#include "engine/stagemanager.h"
#include "port/fiber.h"
#include "port/holder.h"

void CStageManager::StopAll(int kind)
{
    // Once per command, whichever thread comes first.
    bool replaced;
    {
        std::lock_guard<std::mutex> guard(m_ReplaceLock);
        if (m_bStopping.exchange(true, std::memory_order_acq_rel))
            return;
        replaced = m_bTargetReplaced;
    }
    if (m_bMonitorStarted && !m_bMonitorMustEnd.load()) {
        m_bMonitorMustEnd.store(true);
        m_MonitorWake.Set();
    }
    SetTrace(false);
    {
        std::lock_guard<std::mutex> guard(m_WiringLock);
        SeverAndWakeAll();
    }
    // Every parked fiber looks again; its waits that give way to a stop
    // (descriptors, timers) return from now on.
    if (port::Carrier* carrier = m_pCarrier.get())
        carrier->Interrupt();
    {
        // Stages blocked where no record call reaches (console input).
        std::lock_guard<std::mutex> guard(m_WakerLock);
        for (port::Waker* waker : m_Wakers)
            waker->Signal();
    }
    // Nestflow children: each stops its own run once it finds its stop
    // marker; the Nestflow stage waits for its child's end.
    MarkNestflowChildren();
    if (kind == STOP_FAILURE || (kind == STOP_REQUEST && !replaced))
        RaiseReturnCode(3);
}

bool CStageManager::ReplaceTarget(const std::function<bool()>& replace)
{
    std::lock_guard<std::mutex> guard(m_ReplaceLock);
    if (IsStopping())
        return false;
    if (replace())
        m_bTargetReplaced = true;
    return true;
}

void CStageManager::SeverAndWakeAll()
{
    for (int p = 0; p < GetPipelineCount(); ++p) {
        for (int s = 0; s < GetStageCount(p); ++s) {
            CStage* stage = GetStage(p, s);
            for (int i = 0; i < stage->GetInputStreamCount(); ++i)
                stage->GetInStream(i)->Sever();
            for (int i = 0; i < stage->GetOutputStreamCount(); ++i)
                stage->GetOutStream(i)->Sever();
        }
    }
    for (int p = 0; p < GetPipelineCount(); ++p)
        for (int s = 0; s < GetStageCount(p); ++s)
            GetStage(p, s)->Wake();
}

void CStageManager::RegisterWaker(port::Waker* waker)
{
    std::lock_guard<std::mutex> guard(m_WakerLock);
    m_Wakers.push_back(waker);
    // A stop that came first still reaches it.
    if (IsStopping())
        waker->Signal();
}

void CStageManager::UnregisterWaker(port::Waker* waker)
{
    std::lock_guard<std::mutex> guard(m_WakerLock);
    m_Wakers.erase(std::remove(m_Wakers.begin(), m_Wakers.end(), waker), m_Wakers.end());
}

void CStageManager::MarkNestflowChildren()
{
    std::lock_guard<std::mutex> guard(m_WiringLock);
    for (int p = 0; p < GetPipelineCount(); ++p) {
        for (int s = 0; s < GetStageCount(p); ++s) {
            const int pid = GetStage(p, s)->GetNestflowChildPid();
            if (pid == 0)
                continue;
            std::string name;
            FormatStopLockName(name, pid);
            auto marker = std::make_unique<port::Marker>();
            if (marker->Create(name) == 0)
                m_ChildStopMarkers.push_back(std::move(marker));
        }
    }
}
