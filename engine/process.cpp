#include "engine/process.h"

CProcess::CProcess(SStageHandle* handle)
    : m_pStageManager(handle->GetStageManager()), m_nPipeline(handle->GetPipeline()),
      m_nStage(handle->GetStage())
{
}

CProcess::~CProcess() = default;
