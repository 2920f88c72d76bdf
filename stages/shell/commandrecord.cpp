#include "stages/shell/commandrecord.h"

#include <climits>

#include "engine/plugin.h"

bool ParseCommandRecord(COperandCursor& cursor, SCommandRecord* record)
{
    *record = SCommandRecord{};
    CStageManager& manager = cursor.Manager();
    CProcess* stage = cursor.Stage();

    if (cursor.Choice({{"CMD"}, {"EXE", "PRG"}}) == 1)
        record->direct = true;
    if (cursor.Choice({{"WAIT", "SYNCHRONOUS", "SYNCH"}, {"NOWAIT", "ASYNCHRONOUS", "ASYNCH"}}) == 1)
        record->wait = false;
    // The shell is only ever run to be waited for.
    if (!record->direct && !record->wait) {
        manager.StageMessage(stage, msg::kNowaitWithCmd, MSG_ERROR);
        return false;
    }
    if (cursor.Keyword({"MAXERROR", "MAXERR", "MAXRC"})) {
        int highest = 0;
        if (!cursor.Integer(&highest, 0, INT_MAX, true))
            return false;
        record->maxExitCode = static_cast<unsigned>(highest);
    }
    if (cursor.AtEnd()) {
        manager.StageMessage(stage, msg::kCommandMissing, MSG_ERROR);
        return false;
    }
    const char* start = cursor.Rest();
    const char* end = start;
    if (!manager.CheckQuotes(stage, &end))
        return false;
    record->command.assign(start, end);
    cursor.SetPosition(end);
    return true;
}
