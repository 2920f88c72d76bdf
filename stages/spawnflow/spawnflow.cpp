// spawnflow [WAIT|SYNCHRONOUS|SYNCH | NOWAIT|ASYNCHRONOUS|ASYNCH [QUIET]] [program]
// Starts a child pipe for every input record and then passes the record on.
// With a program in the operands the child runs it with the record's words as
// its arguments; without one the record names the program first. By default
// the stage waits for each child and ends with the exit code of one that
// fails; NOWAIT starts each child in a session of its own and goes on at once.
#include <string>
#include <utility>
#include <vector>

#include "engine/plugin.h"
#include "port/childtie.h"
#include "port/cmdline.h"
#include "port/holder.h"
#include "port/process.h"
#include "port/text.h"
#include "stages/common/childpipe.h"

namespace {

class CSpawnflow : public CStageBase {
public:
    using CStageBase::CStageBase;

    bool Parse(COperandCursor& operands) override
    {
        SetInputs(1, 1);
        SetOutputs(0, 1);
        if (operands.AtEnd())
            return true;
        if (!operands.Keyword({"WAIT", "SYNCHRONOUS", "SYNCH"}) &&
            operands.Keyword({"NOWAIT", "ASYNCHRONOUS", "ASYNCH"})) {
            m_bSynchronous = false;
            // QUIET is a keyword only right after the asynchronous one.
            m_bHidden = operands.Keyword({"QUIET"});
        }
        if (operands.AtEnd())
            return true;
        std::string name;
        if (!operands.FileName(&name, true))
            return false;
        m_sProgramPath = Services().RexxProgramPath(name);
        m_bProgramFromRecord = false;
        return operands.End();
    }

    int Run() override
    {
        while (PeekTo(0, &m_sRecord)) {
            const char* at = m_sRecord.c_str();
            std::string program = m_sProgramPath;
            // A refused record stays unreleased, and no child is started for it.
            if (m_bProgramFromRecord) {
                std::string name;
                if (!Services().GetFilename(&at, &name, true))
                    return RC_OK;
                program = Services().RexxProgramPath(name);
            }
            const char* arguments = at;
            if (!Services().CheckQuotes(&at))
                return RC_OK;
            const SChildPipe command = ChildPipeCommand(Services().GetInstallRoot() + "pipe", program, arguments);
            if (command.line.size() > port::kMaxCommandLine) {
                Error(msg::kArgumentOverflow);
                return RC_ERROR;
            }
            int rc = RunChild(command);
            if (rc != RC_OK)
                return rc;
            // Passed on also when nobody reads the output.
            Output(0, m_sRecord);
            Release(0);
        }
        return RC_OK;
    }

private:
    // Starts the child of one record; in synchronous mode waits for its end.
    // RC_OK to pass the record on, else the stage's return code.
    int RunChild(const SChildPipe& command)
    {
        const std::string& line = command.line;
        port::ProcessOptions options;
        options.argv = command.argv;
        Services().PassSettingsFile(options);
        // Asynchronous: as a console of its own, no terminal and no input.
        options.newSession = !m_bSynchronous;
        options.quiet = !m_bSynchronous && m_bHidden;
        // A waited child ends with this process; an asynchronous one is on its own.
        options.endWithParent = m_bSynchronous;

        // Every marker is there before the child can look for it.
        std::vector<port::Marker> markers;
        int markerError = 0;
        auto setMarkers = [&](pid_t pid) {
            auto add = [&](const char* format) {
                port::Marker marker;
                markerError = marker.Create(port::Format(format, static_cast<int>(pid)));
                markers.push_back(std::move(marker));
                return markerError == 0;
            };
            if (m_bSynchronous && !add("SPAWNFLOW-SUBCALL-%.5d"))
                return false;
            if (Services().IsMonitorGiven() && !add("PIPEMONITOR-%.5d"))
                return false;
            if (Services().IsTraceRequested() && !add("PIPETRACE-%.5d"))
                return false;
            return true;
        };

        port::ChildProcess child;
        port::StartError error;
        if (!child.Start(options, setMarkers, error)) {
            const int code = markerError != 0 ? markerError : error.error;
            std::string reason;
            CStageServices::FormatSystemMessage(code, reason);
            Error(msg::kLaunchFailed, "pipeline", line.c_str(), code, reason.c_str());
            return RC_ERROR;
        }
        if (!m_bSynchronous) {
            port::ReleaseAtChildEnd(std::move(child), std::move(markers));
            return RC_OK;
        }
        // A stopping run does not stop the child: it is still awaited.
        const int code = child.AwaitAndReap();
        port::RetireMarkers(markers);
        if (code == port::kNoExitCode)
            return RC_ERROR;
        // Once the run stops, a failing child no longer ends the stage.
        if (code != RC_OK && code != RC_END_OF_DATA && !IsStopping())
            return code;
        return RC_OK;
    }

    std::string m_sRecord;
    std::string m_sProgramPath;  // the program file checked, by its full path; empty without one
    bool m_bSynchronous = true;
    bool m_bHidden = false;
    bool m_bProgramFromRecord = true;
};

}  // namespace

DUCTORA_PLUGIN(CSpawnflow, CSpawnflowApp)
