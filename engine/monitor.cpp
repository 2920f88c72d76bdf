// The stall monitor: polls for a parent's stop request and, when stall
// checking is on, finds a run in which no stage can make progress any more.
#include <chrono>

#include "engine/stagemanager.h"
#include "engine/workers.h"
#include "port/holder.h"
#include "port/text.h"

CMonitorWorker::CMonitorWorker(CStageManager* manager)
    : m_pManager(manager), m_sStopEventName(manager->GetStopEventName())
{
}

std::string CMonitorWorker::Signature(CStageManager* manager, bool* active)
{
    *active = false;
    // Every number is closed by a separator, so no two states print alike.
    std::string signature;
    for (int p = 0; p < manager->GetPipelineCount(); ++p) {
        for (int s = 0; s < manager->GetStageCount(p); ++s) {
            const CStage* stage = manager->GetStage(p, s);
            const int status = stage->GetStatus();
            if (status == CStage::ACTIVE) {
                *active = true;
                return std::string();
            }
            if (status == CStage::READ_PENDING || status == CStage::WRITE_PENDING)
                signature += port::Format("%d.%d.%d.%u.%u;", p, s, status,
                                          static_cast<unsigned>(stage->GetReadCount()),
                                          static_cast<unsigned>(stage->GetWriteCount()));
        }
    }
    return signature;
}

int CMonitorWorker::Run()
{
    CStageManager* manager = m_pManager;
    const auto interval = std::chrono::milliseconds(350) * manager->GetMonitorFactor();
    // Signatures are compared in pairs, not as a sliding window.
    std::string first;
    bool haveFirst = false;
    bool stalled = false;
    for (;;) {
        if (port::Marker::Exists(m_sStopEventName)) {
            manager->StopAll(CStageManager::STOP_REQUEST);
            return 3;
        }
        if (manager->IsMonitorEnding())
            break;
        if (manager->IsStallCheckOn()) {
            bool active = false;
            std::string signature = Signature(manager, &active);
            if (active) {
                // No stall while a stage is active: the pair starts again.
                haveFirst = false;
            } else if (signature.empty()) {
                // Nothing pending: nothing to compare.
            } else if (!haveFirst) {
                first = std::move(signature);
                haveFirst = true;
            } else if (signature == first) {
                stalled = true;
                break;
            } else {
                haveFirst = false;
            }
        }
        manager->m_MonitorWake.WaitFor(interval);
    }
    if (stalled) {
        manager->StallDump();
        return 3;
    }
    return 0;
}
