// shell [BATCH]
// Runs the command in each input record, one at a time: the lines it writes
// to its standard output become records on output 0, those it writes to its
// standard error records on output 1. A record may begin with CMD (through
// /bin/sh, the default) or EXE/PRG (the program itself, no shell), WAIT or
// NOWAIT, and MAXERROR n. A command that fails ends the stage, unless BATCH
// was given: then its message is a warning or an error and the next record runs.
#include <chrono>
#include <csignal>
#include <string>

#include "engine/plugin.h"
#include "port/childio.h"
#include "port/cmdline.h"
#include "port/text.h"
#include "stages/shell/commandrecord.h"
#include "stages/shell/outputcopy.h"

namespace {

class CShell : public CStageBase {
public:
    using CStageBase::CStageBase;

    bool Parse(COperandCursor& operands) override
    {
        SetInputs(1, 1);
        SetOutputs(0, 2);
        if (operands.AtEnd())
            return true;
        // Whatever follows BATCH is not looked at.
        if (!operands.Keyword({"BATCH", "BAT"}))
            return Error(msg::kInvalidArgument, Operands(), "'BATCH' operand");
        m_bBatch = true;
        return true;
    }

    int Run() override
    {
        std::string record;
        while (PeekTo(0, &record)) {
            COperandCursor cursor(this, record.c_str());
            SCommandRecord command;
            const bool done = HasNoNul(record) && ParseCommandRecord(cursor, &command) && RunCommand(command);
            if (!done && !m_bBatch)
                return RC_ERROR;
            Release(0);
        }
        return RC_OK;
    }

private:
    // A command line cannot hold a NUL character: a record with one is
    // refused, not cut short into another command.
    bool HasNoNul(const std::string& record)
    {
        if (record.find('\0') == std::string::npos)
            return true;
        return Error(msg::kInvalidArgument, record.c_str(), "a command without NUL characters");
    }

    bool RunCommand(const SCommandRecord& command)
    {
        // The command line as it is started, as messages show it.
        const std::string line = command.direct ? command.command : "/bin/sh -c " + command.command;
        if (line.size() > port::kMaxCommandLine)
            return Error(msg::kArgumentOverflow);

        port::CommandChild child;
        port::StartError error;
        const bool captureOutput = command.wait && IsOutputConnected(0);
        const bool captureError = command.wait && IsOutputConnected(1);
        const port::CommandForm form = command.direct ? port::CommandForm::Program : port::CommandForm::Shell;
        bool started = false;
        // The start waits until the program runs or has failed to: on a
        // helper thread, so the other stages go on meanwhile.
        port::RunBlocking(
            [&] { started = child.Start(form, command.command, captureOutput, captureError, command.wait, error); });
        if (!started) {
            const std::string reason = port::ErrorText(error.error);
            if (error.step == "output pipe" || error.step == "error pipe")
                return Error(msg::kPipeCreateFailed, error.step == "output pipe" ? "output-read" : "output-read1",
                             error.error, reason.c_str());
            return Error(msg::kLaunchFailed, "process", line.c_str(), error.error, reason.c_str());
        }
        // Not waited for: the child runs on by itself and is collected once
        // it ends.
        if (!command.wait)
            return true;

        SOutputCopy copy;
        copy.write = [this](int output, const std::string& record) { return Output(output, record); };
        copy.connected = [this](int output) { return IsOutputConnected(output); };
        copy.stopping = [this] { return IsStopping(); };
        copy.longest = MaxRecordLength();
        const SCopyResult copied = CopyOutputs(child, copy);

        // A stopped run waits for no command; one still running is collected
        // once it ends.
        if (copied.stopped || !AwaitEnd(child))
            return true;
        const int exitCode = child.Reap();
        // Told through SIGPIPE that nobody reads its output any more (the
        // shell reports that as 128 + the signal): the command did not fail.
        if (copied.closedEarly &&
            (exitCode == port::ExitCodeForSignal(SIGPIPE) || (!command.direct && exitCode == 128 + SIGPIPE)))
            return true;
        if (static_cast<unsigned>(exitCode) > command.maxExitCode && !IsStopping()) {
            const int highest = static_cast<int>(command.maxExitCode);
            if (m_bBatch)
                return Warning(msg::kShellRcInvalid, line.c_str(), exitCode, highest);
            return Error(msg::kShellRcInvalid, line.c_str(), exitCode, highest);
        }
        return true;
    }

    // Waits for the command's end; false when the run stops first.
    bool AwaitEnd(port::CommandChild& child)
    {
        while (!IsStopping()) {
            if (child.WaitFor(std::chrono::hours(24)))
                return true;
            if (port::IsCarrierInterrupted())
                return false;
        }
        return false;
    }

    bool m_bBatch = false;
};

}  // namespace

DUCTORA_PLUGIN(CShell, CShellApp)
