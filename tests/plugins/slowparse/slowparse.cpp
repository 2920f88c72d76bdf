// Takes its time parsing (slowparse MS), then passes records through, so
// later stages are wired and started while it still parses.
#include <chrono>

#include "../common/testplugin.h"
#include "port/carrierwait.h"

namespace {

class CSlowparse : public testplugin::CTestStage {
public:
    explicit CSlowparse(SStageHandle* handle) : CTestStage(handle) {}

    bool ParseArguments() override
    {
        port::SleepFor(std::chrono::milliseconds(std::atoi(Services().GetArguments())));
        return true;
    }

    int Run() override
    {
        CStageServices* m = &Services();
        std::string record;
        while (m->PeekTo(0, &record)) {
            if (!m->Output(0, record))
                break;
            m->Release(0);
        }
        return 0;
    }
};

}  // namespace

DUCTORA_STAGE(testplugin::CTestApp, CSlowparse)
