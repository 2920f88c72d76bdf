#include "engine/stagebase.h"

#include <cstdarg>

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
