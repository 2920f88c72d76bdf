// console [EOF string]          as the first stage of the first pipeline
// console [DELIM|DELIMPAIR c1,c2] anywhere else
// As the source it prompts on the console and writes each entry as a record
// until the end text is entered; elsewhere it shows every input record on the
// console, optionally framed by two characters, and passes it on.
#include <chrono>
#include <string>

#include "engine/applmessage.h"
#include "engine/plugin.h"
#include "engine/promptlock.h"
#include "port/console.h"
#include "port/consolemutex.h"
#include "port/text.h"
#include "port/waker.h"

namespace {

// The stop step reaches a wait for console input through this waker.
class CWakerRegistration {
public:
    CWakerRegistration(CStageServices* manager, port::Waker* waker) : m_manager(manager), m_waker(waker)
    {
        m_manager->RegisterWaker(m_waker);
    }
    ~CWakerRegistration() { m_manager->UnregisterWaker(m_waker); }
    CWakerRegistration(const CWakerRegistration&) = delete;
    CWakerRegistration& operator=(const CWakerRegistration&) = delete;

private:
    CStageServices* m_manager;
    port::Waker* m_waker;
};

class CConsole : public CStageBase {
public:
    using CStageBase::CStageBase;

    bool Parse(COperandCursor& operands) override
    {
        if (IsSource()) {
            SetInputs(0, 0);
            SetOutputs(1, 1);
        } else {
            SetInputs(1, 1);
            SetOutputs(0, 1);
        }
        if (operands.AtEnd())
            return true;
        return IsSource() ? ParseSource(operands) : ParseDisplay(operands);
    }

    int Run() override
    {
        const int pipeline = GetPipeline();
        const char* name = Services().GetPipelineName(pipeline);
        const std::string pipeText = name == nullptr || *name == '\0' ? port::Format("%d", pipeline)
                                                                      : port::Format("(%d,%s)", pipeline, name);
        const std::string title = port::Format("Console(%s,%d)", pipeText.c_str(), GetStageNumber());
        CApplMessage prompts(false, false, title.c_str());
        CApplMessage records(false, false, nullptr);

        m_bOutputConnected = IsOutputConnected(0);
        return IsSource() ? RunSource(prompts) : RunDisplay(records);
    }

private:
    // The very first stage of the specification reads the console; a console
    // stage at the head of any later pipeline is a display.
    bool IsSource() const { return GetPipeline() == 0 && GetStageNumber() == 0; }

    bool ParseSource(COperandCursor& operands)
    {
        if (!operands.Keyword({"EOF"}))
            return Error(msg::kOperandExpected, Operands(), "EOF");
        if (!operands.String(&m_sEndText))
            return false;
        // An entry never holds a line end: the end text is cut at its first
        // line feed, and carriage returns before it are dropped.
        for (size_t at; (at = m_sEndText.find_first_of("\r\n")) != std::string::npos;) {
            if (m_sEndText[at] == '\n') {
                m_sEndText.erase(at);
                break;
            }
            m_sEndText.erase(at, 1);
        }
        return operands.End();
    }

    bool ParseDisplay(COperandCursor& operands)
    {
        if (!operands.Keyword({"DELIMPAIR", "DELIM"}))
            return Error(msg::kOperandInvalid, Operands());
        char first = 0;
        char second = 0;
        if (!operands.Char(&first, true, ","))
            return false;
        if (operands.AtEnd())
            return Error(msg::kArgumentMissing, ",");
        if (*operands.Rest() != ',')
            return Error(msg::kInvalidArgument, operands.Rest(), ",");
        operands.SetPosition(operands.Rest() + 1);
        if (!operands.Char(&second, true, ","))
            return false;
        m_sFirstDelimiter.assign(1, first);
        m_sSecondDelimiter.assign(1, second);
        return operands.End();
    }

    int RunSource(CApplMessage& prompts)
    {
        port::Console& console = port::ProcessConsole();
        if (!console.HasTerminal()) {
            // Without a terminal there is nobody to type: say so instead of
            // reading end of file as an endless run of empty entries.
            const int error = console.OpenError();
            Error(msg::kFileOpenFailed, "Console", "/dev/tty", error, port::ErrorText(error).c_str());
            return RC_ERROR;
        }
        port::Waker waker;
        CWakerRegistration registration(&Services(), &waker);
        port::ConsoleMutex& mutex = port::ConsoleMutex::ForConsole(port::ConsoleIdentity());
        bool first = true;
        while (IsOutputConnected(0)) {
            CPromptLock lock(mutex, Services());
            if (IsStopping())
                break;
            m_sRecord.clear();
            if (first) {
                prompts.Issue("('%s' to end) ? ", m_sEndText.c_str());
                prompts.SetNamePrefix(false);
                first = false;
            }
            console.Write("console ?: ");
            const port::ConsoleStatus status = ReadEntry(console, waker);
            // Also when the stop step woke the wait: the prompt's line is ended.
            prompts.Issue("%s", "");
            if (status == port::ConsoleStatus::Interrupted)
                break;
            // Nobody is left to type: the run is stopped, as by an interrupt,
            // so no target takes what came before.
            if (status == port::ConsoleStatus::HungUp) {
                Services().StopFromOutside();
                break;
            }
            const bool ended = status != port::ConsoleStatus::Data;
            if (IsStopping() || m_sRecord == m_sEndText || (ended && m_sRecord.empty()))
                break;
            lock.Release();
            // What was typed before an end of file or a failed read is kept.
            Output(0, m_sRecord);
            if (ended)
                break;
        }
        return RC_OK;
    }

    // One entry, in cycles of two chunks of at most 127 characters: a cycle
    // whose second chunk is empty ends it, so a short line is ended by an
    // empty line and a long one arrives in pieces.
    port::ConsoleStatus ReadEntry(port::Console& console, const port::Waker& waker)
    {
        for (;;) {
            for (int chunk = 0; chunk < 2; ++chunk) {
                port::ConsoleChunk read = console.ReadChunk(&waker);
                if (read.status != port::ConsoleStatus::Data)
                    return read.status;
                m_sRecord += read.text;
                if (chunk == 1 && read.text.empty())
                    return port::ConsoleStatus::Data;
            }
        }
    }

    int RunDisplay(CApplMessage& records)
    {
        while (PeekTo(0, &m_sRecord)) {
            if (IsStopping())
                break;
            std::string line = m_sFirstDelimiter + m_sRecord + m_sSecondDelimiter;
            if (Services().IsTraceOn())
                line = "CONSOLE: >" + line + "<\n";
            // Written as it stands: the record is never a format.
            records.IssueText(line);
            if (!Output(0, m_sRecord) && m_bOutputConnected)
                break;
            Release(0);
        }
        return RC_OK;
    }

    std::string m_sRecord;
    std::string m_sEndText;
    std::string m_sFirstDelimiter;
    std::string m_sSecondDelimiter;
    bool m_bOutputConnected = false;
};

}  // namespace

DUCTORA_PLUGIN(CConsole, CConsoleApp)
