#pragma once
// The two roles of the variable stages: the first stage of the command, with
// nothing on its input, writes the program's data; any other passes its
// records on and queues them for the write-back after the run.
#include "engine/stageservices.h"

// Sets the stream limits of the stage's position; true in the source role.
inline bool TakeVariableRole(CStageServices& stage, bool inputConnected)
{
    const bool first = stage.GetPipeline() == 0 && stage.GetStageNumber() == 0;
    stage.SetInputs(first ? 0 : 1, first ? 0 : 1);
    stage.SetOutputs(first ? 1 : 0, 1);
    return stage.GetStageNumber() == 0 && !inputConnected;
}
