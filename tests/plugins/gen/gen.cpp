// A source of records: gen COUNT|forever [LEN n] [PREFIX p] [LOG file] [PIDFILE file].
// Record i is p followed by i, padded with dots to LEN.
#include "../common/testplugin.h"

#include "port/text.h"

namespace {

class CGen : public testplugin::CTestStage {
public:
    explicit CGen(SStageHandle* handle) : CTestStage(handle) {}

    bool ParseArguments() override
    {
        m_words = testplugin::Words(Services().GetArguments());
        if (m_words.empty()) {
            Services().Error(2020);
            return false;
        }
        m_forever = m_words[0] == "forever";
        m_count = m_forever ? 0 : std::strtoll(m_words[0].c_str(), nullptr, 10);
        m_length = static_cast<size_t>(std::strtoull(testplugin::Option(m_words, "LEN", "0").c_str(), nullptr, 10));
        m_prefix = testplugin::Option(m_words, "PREFIX");
        return true;
    }

    int Run() override
    {
        testplugin::Log log(testplugin::Option(m_words, "LOG"));
        std::string pidFile = testplugin::Option(m_words, "PIDFILE");
        if (!pidFile.empty())
            testplugin::Log(pidFile).Line(port::Format("%d", static_cast<int>(getpid())));
        std::string record;
        for (long long i = 1; m_forever || i <= m_count; ++i) {
            // Built in place: the record keeps its capacity.
            record.assign(m_prefix);
            record.append(std::to_string(i));
            if (record.size() < m_length)
                record.append(m_length - record.size(), '.');
            if (log.On())
                log.Line("gen out " + std::to_string(i));
            if (!Services().Output(0, record)) {
                log.Line("gen refused " + std::to_string(i));
                break;
            }
            if (log.On())
                log.Line("gen done " + std::to_string(i));
        }
        return 0;
    }

private:
    std::vector<std::string> m_words;
    bool m_forever = false;
    long long m_count = 0;
    size_t m_length = 0;
    std::string m_prefix;
};

}  // namespace

DUCTORA_STAGE(testplugin::CTestApp, CGen)
