// Omitor: locate with its outputs exchanged. The records a target is found
// in go to the secondary output (dropped when it is not connected), every
// other record to the primary output.
#include "engine/plugin.h"
#include "stages/common/selector.h"

namespace {

class COmitor : public CProcess {
public:
    explicit COmitor(SStageHandle* handle) : CProcess(handle), m_Selector(this, 1) {}

    bool ParseArguments() override { return m_Selector.ParseArguments(); }
    int Run() override { return m_Selector.Run(); }

private:
    CRecordSelector m_Selector;
};

class COmitorApp : public port::Application {
public:
    bool InitInstance() override { return port::Application::InitInstance(); }
};

}  // namespace

DUCTORA_STAGE(COmitorApp, COmitor)
