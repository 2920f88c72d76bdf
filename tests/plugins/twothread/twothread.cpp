// Makes its record calls from a second thread of its own: reads each record
// there and writes it on, then joins the thread and ends.
#include <thread>

#include "../common/testplugin.h"
#include "port/carrierwait.h"

namespace {

class CTwothread : public testplugin::CTestStage {
public:
    explicit CTwothread(SStageHandle* handle) : CTestStage(handle) {}

    bool ParseArguments() override { return true; }

    int Run() override
    {
        CStageServices* m = &Services();
        std::thread helper([this, m] {
            std::string record;
            while (m->ReadTo(0, &record))
                if (!m->Output(0, record))
                    break;
        });
        // The join blocks: on a helper thread, so the run goes on meanwhile.
        port::RunBlocking([&] { helper.join(); });
        return 0;
    }
};

}  // namespace

DUCTORA_STAGE(testplugin::CTestApp, CTwothread)
