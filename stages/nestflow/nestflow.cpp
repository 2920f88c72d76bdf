// nestflow: runs a REXX program in a child pipe and exchanges records with
// it while it runs. Each input record in turn is the record the program
// peeks at or reads; each record the program writes leaves on the output
// it names (0 or 1). The stage ends with the child and returns its exit
// code.
//
// Two threads of the stage move the records, one each way, so that neither
// direction waits for the other: the reader offers each input record to the
// child and releases it only once the child has consumed it; the writer
// takes each record the child writes and lets the child go on once the
// reader of that output has taken it. The stage's own fiber starts the
// child and waits for its end.
#include <climits>
#include <string>

#include "engine/nestflowlink.h"
#include "engine/plugin.h"
#include "port/cmdline.h"
#include "port/holder.h"
#include "port/process.h"
#include "port/text.h"
#include "port/thread.h"
#include "stages/common/childpipe.h"

namespace {

class CNestflow : public CStageBase {
public:
    using CStageBase::CStageBase;

    bool Parse(COperandCursor& operands) override
    {
        SetInputs(1, 1);
        SetOutputs(0, 2);
        m_sArguments = Operands();
        if (m_sArguments.find_first_not_of(" \t") == std::string::npos)
            return Error(msg::kFilenameMissing);
        if (m_sArguments[0] == '"' && m_sArguments.find('"', 1) == std::string::npos)
            return Error(msg::kArgumentMissing, "\"");
        std::string name;
        if (!operands.FileName(&name, true))
            return false;
        m_sProgram = Services().RexxProgramPath(name);
        // The rest is the program's own; only its quotes must pair.
        const char* rest = *operands.Position();
        if (!Services().CheckQuotes(operands.Position()))
            return false;
        m_sProgramArguments = rest;
        return true;
    }

    int Run() override
    {
        const SChildPipe command = ChildPipeCommand(Services().GetInstallRoot() + "LoadLib/Builtin/Debug/pipe",
                                                    m_sProgram, m_sProgramArguments);
        const std::string& line = command.line;
        if (line.size() > port::kMaxCommandLine) {
            Error(msg::kArgumentOverflow);
            return RC_ERROR;
        }
        port::ProcessOptions options;
        options.argv = command.argv;
        options.endWithParent = true;
        Services().PassSettingsFile(options);
        port::StartError failure;
        // The child is held until its segments, events and markers exist.
        if (!m_Child.Start(options, [this](pid_t pid) { return Prepare(pid); }, failure)) {
            Error(msg::kLaunchFailed, "pipeline", line.c_str(), failure.error,
                  port::ErrorText(failure.error).c_str());
            return RC_ERROR;
        }
        // Without its segments the stage hands nothing over, and the child
        // sees end of file on every exchange.
        if (m_bCreateFailed)
            CleanUp();
        if (!StartThread(m_Reader, "read worker", [this] { ReadWorker(); })
            || !StartThread(m_Writer, "write worker", [this] { WriteWorker(); })) {
            // The child's calls end, so it runs to its end.
            EndBothSides();
            AwaitChild();
            JoinWorkers();
            return RC_ERROR;
        }
        const int exitCode = AwaitChild();
        if (exitCode != RC_OK && exitCode != RC_END_OF_DATA && !IsStopping())
            CleanUp();
        JoinWorkers();
        return exitCode;
    }

private:
    // In the starter, while the child is held before its program runs.
    bool Prepare(pid_t pid)
    {
        std::string failed;
        int error = m_Link.CreateSegments(pid, MaxRecordLength() + 1, &failed);
        if (error == 0)
            error = m_Link.CreateEvents(&failed);
        if (error != 0) {
            Error(msg::kSegmentFailed, "create NESTFLOW", failed.c_str(), error, port::ErrorText(error).c_str());
            m_bCreateFailed = true;
        }
        m_Subcall.Create(ductora::NestflowSubcallMarkerName(pid));
        // The child's run takes the monitor whenever this one was given a request.
        if (Services().IsMonitorGiven())
            m_Monitor.Create(port::Format("PIPEMONITOR-%.5d", static_cast<int>(pid)));
        if (Services().IsTraceRequested())
            m_Trace.Create(port::Format("PIPETRACE-%.5d", static_cast<int>(pid)));
        Services().SetNestflowChildPid(pid);
        return true;
    }

    // Input to the child, one record at a time.
    void ReadWorker()
    {
        std::string record;
        long sent = 0;
        while (PeekTo(0, &record)) {
            // The child's segment ends a record at its first NUL: a record
            // with one would arrive cut, so it ends the input instead.
            if (record.find('\0') != std::string::npos) {
                Error(msg::kInvalidArgument, record.c_str(), "a record without NUL characters");
                break;
            }
            const int error = m_Link.Offer(record);
            if (error != 0) {
                if (!m_bCreateFailed)
                    Error(msg::kSegmentFailed, "write to NESTFLOW/IN", m_Link.InSegmentName().c_str(), error,
                          port::ErrorText(error).c_str());
                break;
            }
            Services().Trace(CStageServices::TRACE_WRITE, CStageServices::TRACE_STDOUT, ++sent, record);
            // A child that has ended took nothing: the record stays unreleased.
            if (m_Link.AwaitConsumed(m_Child.PidFd()) != port::WaitStatus::kSet)
                break;
            Release(0);
        }
        m_Link.EndInput();
    }

    // The child's records to the outputs it names.
    void WriteWorker()
    {
        std::string record;
        long taken = 0;
        while (m_Link.AwaitWritten(m_Child.PidFd()) == port::WaitStatus::kSet) {
            long stream = -1;
            const int error = m_Link.Take(&stream, &record);
            if (error != 0) {
                if (!m_bCreateFailed)
                    Error(msg::kSegmentFailed, "read from NESTFLOW/OUT", m_Link.OutSegmentName().c_str(), error,
                          port::ErrorText(error).c_str());
                break;
            }
            Services().Trace(CStageServices::TRACE_PEEK, CStageServices::TRACE_STDOUT, ++taken, record);
            // A stream that does not exist, or is not connected, takes nothing.
            if (stream < 0 || stream > INT_MAX || !Output(static_cast<int>(stream), record))
                break;
            m_Link.Acknowledge();
        }
        m_Link.EndOutput();
    }

    void EndBothSides()
    {
        m_Link.EndInput();
        m_Link.EndOutput();
    }

    // The child's exit code, once it has ended. When the run stops first,
    // the child is told to stop and is still waited for.
    int AwaitChild()
    {
        return m_Child.AwaitAndReap([this] {
            std::string name;
            CStageServices::FormatStopLockName(name, m_Child.Pid());
            m_Stop.Create(name);
        });
    }

    // After a failure: the whole run stops and the stage hands nothing more over.
    void CleanUp()
    {
        Services().StopAll();
        Services().SetTraceOff();
        for (int i = 0; i < InputCount(); ++i)
            SeverInput(i);
        for (int i = 0; i < OutputCount(); ++i)
            SeverOutput(i);
    }

    void JoinWorkers()
    {
        port::RunBlocking([this] {
            m_Reader.Join();
            m_Writer.Join();
        });
    }

    std::string m_sArguments;
    std::string m_sProgram;           // the program file checked, by its full path
    std::string m_sProgramArguments;  // the operands after the program name
    ductora::CNestflowLink m_Link;
    port::ChildProcess m_Child;
    port::Marker m_Subcall;
    port::Marker m_Monitor;
    port::Marker m_Trace;
    port::Marker m_Stop;
    bool m_bCreateFailed = false;
    port::Thread m_Reader;
    port::Thread m_Writer;
};

}  // namespace

DUCTORA_PLUGIN(CNestflow, CNestflowApp)
