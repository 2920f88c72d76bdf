// Takes every record and writes what it got to a file, one line each:
// sink [FILE f] [ANY | PEEKANY] [LOG file] [AGAIN]
// ANY reads with ReadToAny, PEEKANY with PeekToAny and a release, each line
// then "input:record". AGAIN makes one more read after end of file and logs
// its result.
#include "../common/testplugin.h"

namespace {

class CSink : public testplugin::CTestStage {
public:
    explicit CSink(SStageHandle* handle) : CTestStage(handle) {}

    bool ParseArguments() override
    {
        m_words = testplugin::Words(Services().GetArguments());
        return true;
    }

    int Run() override
    {
        CStageServices* m = &Services();
        testplugin::Log log(testplugin::Option(m_words, "LOG"));
        const bool any = testplugin::Flag(m_words, "ANY");
        const bool peekAny = testplugin::Flag(m_words, "PEEKANY");
        const std::string file = testplugin::Option(m_words, "FILE");
        const bool keep = !file.empty();
        std::string got;
        std::string record;
        for (;;) {
            if (peekAny) {
                int n = m->PeekAny(&record);
                if (n < 0)
                    break;
                if (keep)
                    got += std::to_string(n) + ":" + record + "\n";
                m->Release(n);
            } else if (any) {
                if (!m->ReadAny(&record))
                    break;
                if (keep)
                    got += record + "\n";
            } else {
                if (!m->ReadTo(0, &record))
                    break;
                log.Line("sink got " + record);
                if (keep)
                    got += record + "\n";
            }
        }
        log.Line("sink eof");
        if (testplugin::Flag(m_words, "AGAIN"))
            log.Line(std::string("sink again ") + (m->ReadTo(0, &record) ? "true" : "false"));
        if (keep) {
            int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0)
                return 3;
            size_t done = 0;
            while (done < got.size()) {
                ssize_t n = write(fd, got.data() + done, got.size() - done);
                if (n <= 0)
                    break;
                done += static_cast<size_t>(n);
            }
            close(fd);
        }
        return 0;
    }

private:
    std::vector<std::string> m_words;
};

}  // namespace

DUCTORA_STAGE(testplugin::CTestApp, CSink)
