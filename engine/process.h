#pragma once
// The base of every stage implementation: built from the worker's handle,
// parses its operands, then runs.
#include "engine/stagehandle.h"

class CStage;
class CStageManager;

class CProcess {
public:
    explicit CProcess(SStageHandle* handle);
    virtual ~CProcess();
    // True when the operands are accepted; false after a message was issued.
    virtual bool ParseArguments() = 0;
    // The stage's return code.
    virtual int Run() = 0;

    CStageManager* GetStageManager() const { return m_pStageManager; }
    int GetPipeline() const { return m_nPipeline; }
    int GetStageNumber() const { return m_nStage; }

private:
    friend class CStageManager;
    // The engine's own: the stage found for this process, kept for the
    // record calls.
    mutable CStage* m_pStage = nullptr;
    CStageManager* m_pStageManager;
    int m_nPipeline;
    int m_nStage;
};
