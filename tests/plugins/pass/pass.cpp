// A pass-through: peek a record, write it, then release it, so the writer
// ahead stays blocked until the reader behind has the record.
// pass [IN k] [LOG file]
#include "../common/testplugin.h"

namespace {

class CPass : public testplugin::CTestStage {
public:
    explicit CPass(SStageHandle* handle) : CTestStage(handle) {}

    bool ParseArguments() override
    {
        m_words = testplugin::Words(Services().GetArguments());
        m_input = std::atoi(testplugin::Option(m_words, "IN", "0").c_str());
        return true;
    }

    int Run() override
    {
        CStageServices* m = &Services();
        testplugin::Log log(testplugin::Option(m_words, "LOG"));
        const std::string me = "pass" + std::to_string(GetStageNumber());
        std::string record;
        while (m->PeekTo(m_input, &record)) {
            if (log.On())
                log.Line(me + " peek " + record);
            if (!m->Output(0, record))
                break;
            if (log.On())
                log.Line(me + " release " + record);
            m->Release(m_input);
        }
        return 0;
    }

private:
    std::vector<std::string> m_words;
    int m_input = 0;
};

}  // namespace

DUCTORA_STAGE(testplugin::CTestApp, CPass)
