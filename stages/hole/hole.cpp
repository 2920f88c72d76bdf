// hole: reads and discards every record on any of its inputs until none is
// connected any longer, and writes nothing. Its output, when connected, sees
// end of file only when the stage ends.
#include <string>

#include "engine/plugin.h"

namespace {

class CHole : public CProcess {
public:
    explicit CHole(SStageHandle* handle) : CProcess(handle) {}

    bool ParseArguments() override
    {
        m_pManager = GetStageManager();
        m_pStage = m_pManager->GetProcessStage(this);
        m_pStage->SetRequiredInputStreams(1);
        m_pStage->SetMaxOutputStreams(1);
        const char* arguments = m_pStage->GetArguments();
        if (*arguments != '\0') {
            m_pManager->StageMessage(this, 2033, MSG_ERROR, arguments);
            return false;
        }
        return true;
    }

    int Run() override
    {
        while (m_pManager->ReadToAny(this, &m_sRecord)) {
        }
        return 0;
    }

private:
    CStageManager* m_pManager = nullptr;
    CStage* m_pStage = nullptr;
    std::string m_sRecord;
};

class CHoleApp : public port::Application {
public:
    bool InitInstance() override { return port::Application::InitInstance(); }
};

}  // namespace

DUCTORA_STAGE(CHoleApp, CHole)
