#include "engine/stagebase.h"

#include <utility>

CStageBase::CStageBase(SStageHandle* handle)
    : CProcess(handle), m_pManager(GetStageManager()), m_pStage(m_pManager->GetProcessStage(this))
{
}

CStageBase::~CStageBase() = default;

bool CStageBase::ParseArguments()
{
    COperandCursor operands(this, m_pStage->GetArguments());
    return Parse(operands);
}

void CStageBase::SetInputs(unsigned required, unsigned most)
{
    m_pStage->SetRequiredInputStreams(required);
    m_pStage->SetMaxInputStreams(most > kManyStreams ? kManyStreams : most);
}

void CStageBase::SetOutputs(unsigned required, unsigned most)
{
    m_pStage->SetRequiredOutputStreams(required);
    m_pStage->SetMaxOutputStreams(most > kManyStreams ? kManyStreams : most);
}

bool CStageBase::IsInputConnected(int n) const
{
    const CInStream* in = m_pStage->GetInStream(n);
    return in != nullptr && in->IsConnected();
}

bool CStageBase::IsOutputConnected(int n) const
{
    const COutStream* out = m_pStage->GetOutStream(n);
    return out != nullptr && out->IsConnected();
}

bool CStageBase::Error(int number, ...)
{
    va_list inserts;
    va_start(inserts, number);
    m_pManager->StageMessageV(this, number, MSG_ERROR, inserts);
    va_end(inserts);
    return false;
}

bool CStageBase::Warning(int number, ...)
{
    va_list inserts;
    va_start(inserts, number);
    m_pManager->StageMessageV(this, number, MSG_WARNING, inserts);
    va_end(inserts);
    return false;
}

bool CStageBase::StartFiber(port::SideFiber& fiber, const char* kind, std::function<void()> body)
{
    // Before any of them waits: from now on each fiber of the stage waits
    // with a waiter of its own on the stage's list.
    m_pStage->SetSideFibers();
    const int error = fiber.Start(std::move(body));
    return error == 0 || Error(msg::kLaunchFailedNoName, kind, error, port::ErrorText(error).c_str());
}
