#include "stages/shell/commandrecord.h"

#include <climits>

#include "engine/plugin.h"

bool ParseCommandRecord(COperandCursor& cursor, SCommandRecord* record)
{
    *record = SCommandRecord{};
    CStageServices& stage = cursor.Services();

    if (cursor.Choice({{"CMD"}, {"EXE", "PRG"}}) == 1)
        record->direct = true;
    if (cursor.Choice({{"WAIT", "SYNCHRONOUS", "SYNCH"}, {"NOWAIT", "ASYNCHRONOUS", "ASYNCH"}}) == 1)
        record->wait = false;
    // The shell is only ever run to be waited for.
    if (!record->direct && !record->wait) {
        stage.Error(msg::kNowaitWithCmd);
        return false;
    }
    if (cursor.Keyword({"MAXERROR", "MAXERR", "MAXRC"})) {
        int highest = 0;
        if (!cursor.Integer(&highest, 0, INT_MAX, true))
            return false;
        record->maxExitCode = static_cast<unsigned>(highest);
    }
    if (cursor.AtEnd()) {
        stage.Error(msg::kCommandMissing);
        return false;
    }
    const char* start = cursor.Rest();
    const char* end = start;
    if (!stage.CheckQuotes(&end))
        return false;
    record->command.assign(start, end);
    cursor.SetPosition(end);
    return true;
}
