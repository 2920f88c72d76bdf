// Issuing numbered messages: the line formats and their effect on the return
// code and on tracing.
#include <cstdarg>
#include <cstring>

#include "engine/applmessage.h"
#include "engine/messagetable.h"
#include "engine/process.h"
#include "engine/stagemanager.h"
#include "port/text.h"

void CStageManager::HostMessage(int number, int kind, ...)
{
    va_list inserts;
    va_start(inserts, kind);
    HostMessageV(number, kind, inserts);
    va_end(inserts);
}

void CStageManager::HostMessageV(int number, int kind, va_list inserts)
{
    std::string key = port::Format("%.4d", number);
    const char* entry = FindHostMessage(number);
    // An unknown number still shows its key, with an empty text.
    const char* text = entry != nullptr ? entry + 5 : "";
    const char* prefix = "PIPE: Warning ";
    if (kind == MSG_ERROR) {
        prefix = "PIPE: Error ";
        SetTrace(false);
        RaiseReturnCode(static_cast<uint32_t>(number));
    } else if (kind == MSG_ERROR_NORC) {
        prefix = "PIPE: Error ";
    }
    std::string line = prefix + key + ": " + port::FormatV(text, inserts);
    CApplMessage writer(true, true, nullptr);
    writer.IssueText(line);
}

bool CStageManager::StageMessage(const CProcess* process, int number, int kind, ...)
{
    va_list inserts;
    va_start(inserts, kind);
    const bool issued = StageMessageV(process, number, kind, inserts);
    va_end(inserts);
    return issued;
}

bool CStageManager::StageMessageV(const CProcess* process, int number, int kind, va_list inserts)
{
    return IssueStageMessage(GetProcessStage(process), process->GetPipeline(), process->GetStageNumber(), number,
                             kind, inserts);
}

bool CStageManager::StageMessageFor(const CStage* stage, int number, int kind, ...)
{
    va_list inserts;
    va_start(inserts, kind);
    const bool issued = StageMessageForV(stage, number, kind, inserts);
    va_end(inserts);
    return issued;
}

bool CStageManager::StageMessageForV(const CStage* stage, int number, int kind, va_list inserts)
{
    return IssueStageMessage(stage, stage->GetPipeline(), stage->GetStageNumber(), number, kind, inserts);
}

bool CStageManager::IssueStageMessage(const CStage* stage, int pipeline, int stageNumber, int number, int kind,
                                      va_list inserts)
{
    std::string marker = (stage != nullptr && stage->IsRunning()) ? "R" : "I";
    marker += kind == MSG_ERROR ? "E:" : "W:";
    const char* entry = FindStageMessage(number);
    if (entry == nullptr) {
        std::string pipeId;
        FormatPipeId(pipeline, pipeId);
        HostMessage(1999, MSG_ERROR, pipeId.c_str(), stageNumber, stage != nullptr ? stage->GetType().c_str() : "",
                    marker.c_str(), number);
        return false;
    }
    std::string text = port::FormatV(entry + 4, inserts);

    std::string position;
    if (stage != nullptr && stage->IsRunning()) {
        CInStream* in = stage->GetInStream(stage->GetCurrentInput());
        if (in != nullptr && in->GetRecordCount() != 0)
            position = port::Format(" Stream: %ld, Rec: %ld,", static_cast<long>(in->GetNumber()),
                                    in->GetRecordCount());
    }
    IssueStageText(stage, pipeline, stageNumber, port::Format("%.4d", number) + marker + position + text);
    if (kind == MSG_ERROR)
        RaiseReturnCode(static_cast<uint32_t>(number));
    return true;
}

void CStageManager::StageText(const CProcess* process, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = port::FormatV(format, args);
    va_end(args);
    IssueStageText(GetProcessStage(process), process->GetPipeline(), process->GetStageNumber(), text);
}

void CStageManager::IssueStageText(const CStage* stage, int pipeline, int stageNumber, const std::string& text)
{
    if (IsTraceOn())
        SetTrace(false);
    std::string pipeId;
    FormatPipeId(pipeline, pipeId);
    std::string header = port::Format("PIPE: Pipe(%s),Stage(%d),Type(%s)", pipeId.c_str(), stageNumber,
                                      stage != nullptr ? stage->GetType().c_str() : "");
    CApplMessage writer(true, true, header.c_str());
    writer.IssueText(text);
}

void CStageManager::FormatSystemMessage(int error, std::string& out)
{
    out = port::ErrorText(error);
}

void CStageManager::WriteDumpLine(const std::string& text)
{
    if (m_pDumpFile != nullptr)
        std::fwrite(text.data(), 1, text.size(), m_pDumpFile);
}
