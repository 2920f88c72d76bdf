// A pass-through: peek a record, write it, then release it, so the writer
// ahead stays blocked until the reader behind has the record.
// pass [IN k] [LOG file]
#include "../common/testplugin.h"

namespace {

class CPass : public CProcess {
public:
    explicit CPass(SStageHandle* handle) : CProcess(handle) {}

    bool ParseArguments() override
    {
        m_words = testplugin::Words(GetStageManager()->GetProcessStage(this)->GetArguments());
        m_input = std::atoi(testplugin::Option(m_words, "IN", "0").c_str());
        return true;
    }

    int Run() override
    {
        CStageManager* m = GetStageManager();
        testplugin::Log log(testplugin::Option(m_words, "LOG"));
        const std::string me = "pass" + std::to_string(GetStageNumber());
        std::string record;
        while (m->PeekTo(this, m_input, &record)) {
            if (log.On())
                log.Line(me + " peek " + record);
            if (!m->Output(this, 0, &record))
                break;
            if (log.On())
                log.Line(me + " release " + record);
            m->ReleaseInput(this, m_input);
        }
        return 0;
    }

private:
    std::vector<std::string> m_words;
    int m_input = 0;
};

}  // namespace

DUCTORA_STAGE(testplugin::CTestApp, CPass)
