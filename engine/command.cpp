// The commands of the RXPIPE environment: the dispatcher and the steps of a
// PIPE command, in their order.
#include "engine/nestflowlink.h"
#include "engine/stagemanager.h"
#include "port/holder.h"
#include "port/text.h"

namespace {

bool MarkerExists(const char* format, int pid)
{
    return port::Marker::Exists(port::Format(format, pid));
}

}  // namespace

uint32_t CStageManager::RunCommand(int mode, IRexxVariablePool* variables, const std::string& text)
{
    ResetReturnCode();
    SetContextVariables(variables);
    m_CommandThread = std::this_thread::get_id();
    if (port::Marker::Exists(ductora::NestflowSubcallMarkerName(m_nPid)))
        SetNestflowChild(true);
    switch (mode) {
    case MODE_PIPE:
        PipeCommand(text);
        break;
    case MODE_PEEKTO:
        PeekToCommand(text);
        break;
    case MODE_READTO:
        ReadToCommand(text);
        break;
    case MODE_OUTPUT:
        OutputCommand(text);
        break;
    default:
        break;
    }
    return GetReturnCode();
}

bool CStageManager::PipeCommand(const std::string& text)
{
    if (MarkerExists("PIPEMONITOR-%.5d", m_nPid)) {
        m_bMonitorValue = true;
        m_bMonitorGiven = true;
    } else {
        m_bMonitorValue = false;
    }
    if (MarkerExists("PIPETRACE-%.5d", m_nPid)) {
        SetTrace(true);
        m_Trace.m_bRequested = true;
        m_Trace.m_bInherited = true;
    }
    if (!ReadSettings())
        return false;
    if (!DiscoverStages())
        return false;
    LoadOptionKeywords();
    if (!ParseSpecification(text))
        return false;
    ApplyPriority();
    if (IsTraceOn() && !OpenTraceSegment())
        return false;
    if (!Run())
        return false;
    // The run went ahead: its changes reach the program, whatever the stages returned.
    StoreRexxEntries();
    return true;
}
