// Returns the code given as its operand (a signed 32-bit number) at once.
#include "../common/testplugin.h"

namespace {

class CRetcode : public testplugin::CTestStage {
public:
    explicit CRetcode(SStageHandle* handle) : CTestStage(handle) {}

    bool ParseArguments() override
    {
        m_rc = static_cast<int>(std::strtol(Services().GetArguments(), nullptr, 10));
        return true;
    }

    int Run() override { return m_rc; }

private:
    int m_rc = 0;
};

}  // namespace

DUCTORA_STAGE(testplugin::CTestApp, CRetcode)
