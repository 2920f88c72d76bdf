#pragma once
// The bodies of the run's workers: a stage worker (a fiber) and the stall
// monitor (a thread). Each gets its manager in its start record, never from
// the process-wide current manager, so it cannot reach a later command's
// manager.
#include <string>
#include <vector>

class CStageManager;

class CStageWorker {
public:
    explicit CStageWorker(CStageManager* manager) : m_pManager(manager) {}
    // Runs the stage inside its plug-in and ends it; returns its return code.
    int Run(int pipeline, int stage);

private:
    CStageManager* m_pManager;
};

class CMonitorWorker {
public:
    explicit CMonitorWorker(CStageManager* manager);
    // 3 after a stop request or a stall, 0 when told to end.
    int Run();
    // The text that stands for the state of every pending stage; empty, and
    // *active true, when a stage is active (then no stall can be seen).
    static std::string Signature(CStageManager* manager, bool* active);

private:
    CStageManager* m_pManager;
    std::string m_sStopEventName;
};
