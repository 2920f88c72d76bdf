// Makes its record calls from a second thread of its own: reads each record
// there and writes it on, then joins the thread and ends.
#include <thread>

#include "../common/testplugin.h"
#include "port/carrierwait.h"

namespace {

class CTwothread : public CProcess {
public:
    explicit CTwothread(SStageHandle* handle) : CProcess(handle) {}

    bool ParseArguments() override { return true; }

    int Run() override
    {
        CStageManager* m = GetStageManager();
        std::thread helper([this, m] {
            std::string record;
            while (m->ReadTo(this, 0, &record))
                if (!m->Output(this, 0, &record))
                    break;
        });
        // The join blocks: on a helper thread, so the run goes on meanwhile.
        port::RunBlocking([&] { helper.join(); });
        return 0;
    }
};

}  // namespace

DUCTORA_STAGE(testplugin::CTestApp, CTwothread)
