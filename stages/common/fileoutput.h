#pragma once
// What the two stages that write files (Diskwrite and Diskextend) share: their
// parse, their file messages and the two-input mode, where the file names come
// from input 1, one before each record of input 0.
#include <string>

#include "engine/process.h"
#include "engine/stagemanager.h"

namespace fileoutput {

// One or two inputs, at most one output; the whole operand text, unchanged,
// is the file name (the run decides the mode and reports operand errors).
inline std::string Parse(CProcess* process)
{
    CStage* stage = process->GetStageManager()->GetProcessStage(process);
    stage->SetRequiredInputStreams(1);
    stage->SetMaxInputStreams(2);
    stage->SetMaxOutputStreams(1);
    return stage->GetArgumentText();
}

// A file message: 2002 names the direction; the others the file, the code and its reason.
inline void Report(CProcess* process, int number, const std::string& name, int error)
{
    std::string text;
    CStageManager::FormatSystemMessage(error, text);
    CStageManager* manager = process->GetStageManager();
    if (number == 2002)
        manager->StageMessage(process, 2002, MSG_ERROR, "Output", name.c_str(), error, text.c_str());
    else
        manager->StageMessage(process, number, MSG_ERROR, name.c_str(), error, text.c_str());
}

// The two-input mode: a name that differs from the current one finishes the
// current file and starts the new one; each record of input 0 is written to
// the file named just before it. Returns 3 after a failure (its message
// issued), else 0; `named` tells whether any file was named.
template <class Finish, class Start, class Write>
int RunNamedFiles(CProcess* process, const std::string& operand, std::string& record, bool& named,
                  Finish finish, Start start, Write write)
{
    CStageManager* manager = process->GetStageManager();
    named = false;
    if (!operand.empty()) {
        manager->StageMessage(process, 2033, MSG_ERROR, operand.c_str());
        return 3;
    }
    std::string current, name;
    while (manager->PeekTo(process, 1, &name)) {
        if (!named || name != current) {
            if (named && !finish())
                return 3;
            if (name.empty()) {
                manager->StageMessage(process, 2001, MSG_ERROR);
                return 3;
            }
            current = name;
            named = true;
            if (!start(name))
                return 3;
        }
        manager->ReleaseInput(process, 1);
        if (!manager->PeekTo(process, 0, &record))
            break;
        if (!write())
            return 3;
    }
    return 0;
}

}  // namespace fileoutput
