// varthread NAME: reads the program's variable NAME from a second thread of
// its own and writes its value, or "not found", as its one record.
#include <thread>

#include "../common/testplugin.h"
#include "port/carrierwait.h"

namespace {

class CVarthread : public testplugin::CTestStage {
public:
    explicit CVarthread(SStageHandle* handle) : CTestStage(handle) {}

    bool ParseArguments() override
    {
        m_sName = Services().GetArguments();
        return true;
    }

    int Run() override
    {
        CStageServices* m = &Services();
        std::thread helper([this, m] {
            std::string value;
            if (m->GetRexxVariable(m_sName, &value) != 0)
                value = "not found";
            m->Output(0, value);
        });
        // The join blocks: on a helper thread, so the run goes on meanwhile.
        port::RunBlocking([&] { helper.join(); });
        return 0;
    }

private:
    std::string m_sName;
};

}  // namespace

DUCTORA_STAGE(testplugin::CTestApp, CVarthread)
