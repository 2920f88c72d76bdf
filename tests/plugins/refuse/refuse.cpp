// Refuses its operands, whatever they are, with message 2033.
#include "../common/testplugin.h"

namespace {

class CRefuse : public testplugin::CTestStage {
public:
    explicit CRefuse(SStageHandle* handle) : CTestStage(handle) {}

    bool ParseArguments() override
    {
        Services().Error(2033, Services().GetArguments());
        return false;
    }

    // Never reached: a refused run runs no stage.
    int Run() override { return 99; }
};

}  // namespace

DUCTORA_STAGE(testplugin::CTestApp, CRefuse)
