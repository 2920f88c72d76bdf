#pragma once
// The contract of every stage plug-in, written once: the library's
// application object and its one export, BeginStage, which builds the stage
// object on the worker's stack, lets it parse its operands, meets every other
// stage at the start barrier and runs it. No exception leaves the library:
// one that escapes the stage is its return code 3.
//
//     class CProbe : public CProcess { ... };
//     class CProbeApp : public port::Application { ... };
//     DUCTORA_STAGE(CProbeApp, CProbe)
#include <optional>

#include "engine/process.h"
#include "engine/stagehandle.h"
#include "engine/stagemanager.h"
#include "port/application.h"

namespace ductora_plugin {

template <class Stage>
int BeginStage(SStageHandle* handle) noexcept
{
    // On the worker's stack; a constructor that throws is a refusal, and
    // still meets the other stages at the barrier.
    std::optional<Stage> stage;
    try {
        stage.emplace(handle);
        handle->m_bParseResult = stage->ParseArguments();
    } catch (...) {
        handle->m_bParseResult = false;
    }
    // Returns once every stage of the run has come this far.
    if (!handle->GetStageManager()->InitHandshake(handle) || !stage)
        return 3;
    int rc;
    try {
        rc = stage->Run();
    } catch (...) {
        rc = 3;
    }
    return rc;
}

// Builds the application object when the library is loaded.
template <class App>
App& Application()
{
    static App app;
    static const bool ready = app.InitInstance();
    (void)ready;
    return app;
}

}  // namespace ductora_plugin

#define DUCTORA_STAGE(AppClass, StageClass)                                                   \
    namespace {                                                                               \
    AppClass& theApp = ductora_plugin::Application<AppClass>();                               \
    }                                                                                         \
    extern "C" __attribute__((visibility("default"))) int BeginStage(SStageHandle* handle)   \
    {                                                                                         \
        return ductora_plugin::BeginStage<StageClass>(handle);                                \
    }
