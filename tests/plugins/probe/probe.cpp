// Smallest plug-in: proves that a stage library loads, exports BeginStage alone,
// and sees the handle the worker gave it.
#include "engine/stagehandle.h"

namespace {
int Answer(const SStageHandle& handle)
{
    return handle.GetPipeline() * 100 + handle.GetStage();
}
}

extern "C" __attribute__((visibility("default"))) int BeginStage(SStageHandle* handle)
{
    handle->m_bParseResult = true;
    return Answer(*handle);
}
