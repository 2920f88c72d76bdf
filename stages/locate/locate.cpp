// locate [ANYCASE] [group | (group ...)] [kind] [target] [n [BEFORE|AFTER|BOTH] [separator]]
// Writes the records a target is found in to its primary output and every
// other record to its secondary output.
#include "engine/plugin.h"
#include "stages/common/selector.h"

namespace {

class CLocate : public CProcess {
public:
    explicit CLocate(SStageHandle* handle) : CProcess(handle), m_Selector(this, 0) {}

    bool ParseArguments() override { return m_Selector.ParseArguments(); }
    int Run() override { return m_Selector.Run(); }

private:
    CRecordSelector m_Selector;
};

class CLocateApp : public port::Application {
public:
    bool InitInstance() override { return port::Application::InitInstance(); }
};

}  // namespace

DUCTORA_STAGE(CLocateApp, CLocate)
