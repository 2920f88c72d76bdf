#pragma once
// The one header a stage plug-in includes, and the contract between a stage
// and the engine.
//
// A stage is a class derived from CStageBase (engine/stagebase.h) with two
// members, and one line that makes the plug-in's export:
//
//     class CHole : public CStageBase {
//     public:
//         using CStageBase::CStageBase;
//         bool Parse(COperandCursor& operands) override
//         {
//             SetInputs(1, 1);
//             SetOutputs(0, 1);
//             return operands.End();
//         }
//         int Run() override
//         {
//             std::string record;
//             while (ReadAny(&record)) {
//             }
//             return RC_OK;
//         }
//     };
//     DUCTORA_PLUGIN(CHole, CHoleApp)
//
// What the stage does:
// - Parse reads every operand through the cursor and sets the stream limits.
//   It refuses with a numbered message (return Error(msg::..., inserts))
//   and moves no record. It runs before any stage of the run has started.
// - Run moves records only through the record calls and returns RC_OK (or
//   RC_END_OF_DATA) for a normal end and RC_ERROR after a fatal message; any
//   other value stops the whole run. When Run returns, the stage's streams
//   are severed and its partners see end of file.
// - Every engine service it uses is a call of its CStageServices
//   (engine/stageservices.h, Services() in the stage base): the only engine
//   type a stage sees, an opaque object whose calls are functions of the
//   engine library, so a plug-in compiles in nothing of the engine's own
//   classes. A request outside the streams (an exchange with the process's
//   standard streams or a parent) is shown to the interactive trace through
//   Services().Trace(kind, stream, record number, record).
// What it may rely on:
// - Run starts only once every stage of the run has parsed its operands and
//   every stream is checked against the limits; the manager and its tables
//   live until every stage has ended.
// - A record call returns false (PeekAny -1) for end of file: the stream is
//   not connected, its partner has ended or severed it, or the run stops.
// Which calls wait:
// - ReadTo, PeekTo, ReadAny, PeekAny wait for a record; Output waits until
//   the reader has taken the record (nothing is queued between stages). The
//   other calls never wait.
// - Every stage runs on a fiber of its own, and the stages of a run share
//   one thread (the command's); a record call that waits switches to the
//   partner that can end the wait. A stage that blocks in a call of its own
//   (a system call, a join, a lock) holds up every other stage of the run
//   until it returns: wait through port/carrierwait.h (PollFds, SleepFor)
//   or run the call through port::RunBlocking, which parks only the fiber.
// - A stage may start plain threads of its own; their record calls and
//   variable calls work, and block only that thread; several of them may
//   wait in record calls at the same time (one reading, one writing, say).
// - A stage may start fibers of its own beside its worker (StartFiber, and
//   join them before Run returns): they share the run's thread, and each
//   may wait in a record call while the others wait in theirs.
// - Nothing thread-local is the stage's own: thread_local is shared by the
//   stages of the run.
// - An exception that escapes Parse or Run is return code 3; it never leaves
//   the plug-in.
#include <optional>

#include "engine/process.h"
#include "engine/stagebase.h"
#include "engine/stagehandle.h"
#include "engine/stageservices.h"
#include "port/application.h"
#include "port/carrierwait.h"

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
    if (!CStageServices::InitHandshake(handle) || !stage)
        return RC_ERROR;
    int rc;
    try {
        rc = stage->Run();
    } catch (...) {
        rc = RC_ERROR;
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

// The export of a plug-in whose application class is its own.
#define DUCTORA_STAGE(AppClass, StageClass)                                                   \
    namespace {                                                                               \
    AppClass& theApp = ductora_plugin::Application<AppClass>();                               \
    }                                                                                         \
    extern "C" __attribute__((visibility("default"))) int BeginStage(SStageHandle* handle)   \
    {                                                                                         \
        return ductora_plugin::BeginStage<StageClass>(handle);                                \
    }

// The export of a plug-in with a plain application class of the given name.
#define DUCTORA_PLUGIN(StageClass, AppClass)                                                  \
    namespace {                                                                               \
    class AppClass : public port::Application {};                                             \
    }                                                                                         \
    DUCTORA_STAGE(AppClass, StageClass)
