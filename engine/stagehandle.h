#pragma once

class CStageManager;

// What a worker hands to a plug-in's BeginStage: the parse result (written by the
// plug-in), the host's manager and the stage's place.
struct SStageHandle {
    bool m_bParseResult = false;
    CStageManager* m_pStageManager = nullptr;
    int m_nPipeline = 0;
    int m_nStage = 0;

    CStageManager* GetStageManager() const { return m_pStageManager; }
    int GetPipeline() const { return m_nPipeline; }
    int GetStage() const { return m_nStage; }
};

using BeginStageFn = int (*)(SStageHandle*);
