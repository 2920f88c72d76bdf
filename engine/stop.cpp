// The stop step: the whole run is cut short at once. Every stream is
// severed and every waiting stage woken, so each record call returns end of
// file and every stage ends by itself; no fiber or thread is ended from
// outside.
#include <algorithm>

#include "engine/stagemanager.h"
#include "port/fiber.h"

void CStageManager::StopAll(int kind)
{
    // Once per command, whichever thread comes first.
    if (m_bStopping.exchange(true, std::memory_order_acq_rel))
        return;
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
    // Nestflow children: each child that a Nestflow stage has started is
    // told to stop through its stop event and waited for here, once the
    // Nestflow stage records its children. Spawnflow children are never
    // reached.
    if (kind == STOP_FAILURE)
        RaiseReturnCode(3);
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
