// Refuses its operands, whatever they are, with message 2033.
#include "../common/testplugin.h"

namespace {

class CRefuse : public CProcess {
public:
    explicit CRefuse(SStageHandle* handle) : CProcess(handle) {}

    bool ParseArguments() override
    {
        GetStageManager()->StageMessage(this, 2033, MSG_ERROR, GetStageManager()->GetProcessStage(this)->GetArguments());
        return false;
    }

    // Never reached: a refused run runs no stage.
    int Run() override { return 99; }
};

}  // namespace

DUCTORA_STAGE(testplugin::CTestApp, CRefuse)
