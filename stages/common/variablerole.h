#pragma once
// The two roles of the variable stages: the first stage of the command, with
// nothing on its input, writes the program's data; any other passes its
// records on and queues them for the write-back after the run.
#include "engine/stage.h"

// Sets the stream limits of the stage's position; true in the source role.
inline bool TakeVariableRole(CStage& stage, bool inputConnected)
{
    const bool first = stage.GetPipeline() == 0 && stage.GetStageNumber() == 0;
    stage.SetRequiredInputStreams(first ? 0 : 1);
    stage.SetMaxInputStreams(first ? 0 : 1);
    stage.SetRequiredOutputStreams(first ? 1 : 0);
    stage.SetMaxOutputStreams(1);
    return stage.GetStageNumber() == 0 && !inputConnected;
}
