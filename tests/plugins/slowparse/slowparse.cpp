// Takes its time parsing (slowparse MS), then passes records through, so
// later stages are wired and started while it still parses.
#include <chrono>

#include "../common/testplugin.h"
#include "port/carrierwait.h"

namespace {

class CSlowparse : public CProcess {
public:
    explicit CSlowparse(SStageHandle* handle) : CProcess(handle) {}

    bool ParseArguments() override
    {
        CStage* stage = GetStageManager()->GetProcessStage(this);
        port::SleepFor(std::chrono::milliseconds(std::atoi(stage->GetArguments())));
        return true;
    }

    int Run() override
    {
        CStageManager* m = GetStageManager();
        std::string record;
        while (m->PeekTo(this, 0, &record)) {
            if (!m->Output(this, 0, &record))
                break;
            m->ReleaseInput(this, 0);
        }
        return 0;
    }
};

}  // namespace

DUCTORA_STAGE(testplugin::CTestApp, CSlowparse)
