#include "engine/stagebase.h"

#include <cstdarg>
#include <utility>

CStageBase::CStageBase(SStageHandle* handle) : CProcess(handle), m_pServices(CStageServices::Of(handle, this)) {}

CStageBase::~CStageBase() = default;

bool CStageBase::ParseArguments()
{
    COperandCursor operands(this, m_pServices->GetArguments());
    return Parse(operands);
}

bool CStageBase::Error(int number, ...)
{
    va_list inserts;
    va_start(inserts, number);
    m_pServices->MessageV(number, true, inserts);
    va_end(inserts);
    return false;
}

bool CStageBase::Warning(int number, ...)
{
    va_list inserts;
    va_start(inserts, number);
    m_pServices->MessageV(number, false, inserts);
    va_end(inserts);
    return false;
}

bool CStageBase::StartFiber(port::SideFiber& fiber, const char* kind, std::function<void()> body)
{
    // Before any of them waits: from now on each fiber of the stage waits
    // with a waiter of its own on the stage's list.
    m_pServices->UseSideFibers();
    const int error = fiber.Start(std::move(body));
    return error == 0 || Error(msg::kLaunchFailedNoName, kind, error, port::ErrorText(error).c_str());
}
