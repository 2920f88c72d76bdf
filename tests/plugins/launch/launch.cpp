// Runs a child process for each input record and waits for its end before
// passing the record on, as a stage that starts child pipes does:
// launch [MARK] program [arguments...]
// MARK sets the child's PIPETRACE marker before it runs, so that every PIPE
// command of a child pipe traces.
#include "../common/testplugin.h"
#include "port/holder.h"
#include "port/process.h"
#include "port/text.h"

namespace {

class CLaunch : public testplugin::CTestStage {
public:
    explicit CLaunch(SStageHandle* handle) : CTestStage(handle) {}

    bool ParseArguments() override
    {
        m_argv = testplugin::Words(Services().GetArguments());
        if (!m_argv.empty() && m_argv[0] == "MARK") {
            m_mark = true;
            m_argv.erase(m_argv.begin());
        }
        return !m_argv.empty();
    }

    int Run() override
    {
        CStageServices* m = &Services();
        std::string record;
        while (m->PeekTo(0, &record)) {
            if (!RunChild())
                return 3;
            if (!m->Output(0, record))
                break;
            m->Release(0);
        }
        return 0;
    }

private:
    bool RunChild()
    {
        port::ProcessOptions options;
        options.argv = m_argv;
        port::Marker marker;
        port::StartError error;
        port::ChildProcess child;
        const bool mark = m_mark;
        if (!child.Start(options,
                         [&marker, mark](pid_t pid) {
                             return !mark || marker.Create(port::Format("PIPETRACE-%.5d", static_cast<int>(pid))) == 0;
                         },
                         error))
            return false;
        // Parks only this stage until the child has ended; a stop of the run
        // does not stop the child, which still ends by itself.
        return child.AwaitAndReap() == 0;
    }

    std::vector<std::string> m_argv;
    bool m_mark = false;
};

}  // namespace

DUCTORA_STAGE(testplugin::CTestApp, CLaunch)
