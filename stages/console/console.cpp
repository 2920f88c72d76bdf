// console [EOF string]          as the first stage of the first pipeline
// console [DELIM|DELIMPAIR c1,c2] anywhere else
// As the source it prompts on the console and writes each entry as a record
// until the end text is entered; elsewhere it shows every input record on the
// console, optionally framed by two characters, and passes it on.
#include <chrono>
#include <memory>
#include <string>

#include "engine/applmessage.h"
#include "engine/asciicase.h"
#include "engine/operands.h"
#include "engine/plugin.h"
#include "port/console.h"
#include "port/consolemutex.h"
#include "port/text.h"
#include "port/waker.h"

namespace {

const char* SkipBlanks(const char* p)
{
    while (*p == ' ' || *p == '\n' || *p == '\t')
        ++p;
    return p;
}

std::string UpperWord(std::string word)
{
    MakeUpperAscii(word);
    return word;
}

// The console mutex, held from the prompt until the entry has been read. The
// wait for it gives way to a stop of the run.
class CPromptLock {
public:
    CPromptLock(port::ConsoleMutex& mutex, const CStageManager& manager) : m_mutex(mutex)
    {
        while (!manager.IsStopping()) {
            bool acquired = false;
            // A mutex that cannot be had at all does not keep the user from typing.
            if (m_mutex.LockFor(std::chrono::milliseconds(200), acquired) != 0)
                return;
            if (acquired) {
                m_held = true;
                return;
            }
        }
    }
    ~CPromptLock() { Release(); }
    CPromptLock(const CPromptLock&) = delete;
    CPromptLock& operator=(const CPromptLock&) = delete;

    void Release()
    {
        if (m_held)
            m_mutex.Unlock();
        m_held = false;
    }

private:
    port::ConsoleMutex& m_mutex;
    bool m_held = false;
};

// The stop step reaches a wait for console input through this waker.
class CWakerRegistration {
public:
    CWakerRegistration(CStageManager* manager, port::Waker* waker) : m_manager(manager), m_waker(waker)
    {
        m_manager->RegisterWaker(m_waker);
    }
    ~CWakerRegistration() { m_manager->UnregisterWaker(m_waker); }
    CWakerRegistration(const CWakerRegistration&) = delete;
    CWakerRegistration& operator=(const CWakerRegistration&) = delete;

private:
    CStageManager* m_manager;
    port::Waker* m_waker;
};

class CConsole : public virtual CProcess {
public:
    explicit CConsole(SStageHandle* handle)
        : CProcess(handle),
          m_pWordArg(std::make_unique<SWordArg>(this)),
          m_pStringArg(std::make_unique<SStringArg>(this))
    {
    }

    bool ParseArguments() override
    {
        m_pManager = GetStageManager();
        m_pStage = m_pManager->GetProcessStage(this);
        m_pStage->SetRequiredInputStreams(1);
        m_pStage->SetMaxInputStreams(1);
        m_pStage->SetMaxOutputStreams(1);
        if (IsSource()) {
            m_pStage->SetMaxInputStreams(0);
            m_pStage->SetRequiredInputStreams(0);
            m_pStage->SetRequiredOutputStreams(1);
        }
        const char* const arguments = m_pStage->GetArguments();
        m_sEndText.clear();
        m_sFirstDelimiter.clear();
        m_sSecondDelimiter.clear();
        m_bOutputConnected = false;
        if (*arguments == '\0')
            return true;
        return IsSource() ? ParseSource(arguments) : ParseDisplay(arguments);
    }

    int Run() override
    {
        const int pipeline = GetPipeline();
        const char* name = m_pManager->GetPipelineName(pipeline);
        const std::string pipeText = name == nullptr || *name == '\0' ? port::Format("%d", pipeline)
                                                                      : port::Format("(%d,%s)", pipeline, name);
        const std::string title = port::Format("Console(%s,%d)", pipeText.c_str(), GetStageNumber());
        CApplMessage prompts(false, false, title.c_str());
        CApplMessage records(false, false, nullptr);

        COutStream* out = m_pStage->GetOutStream(0);
        m_bOutputConnected = out != nullptr && out->IsConnected();
        return IsSource() ? RunSource(prompts) : RunDisplay(records);
    }

private:
    // The very first stage of the specification reads the console; a console
    // stage at the head of any later pipeline is a display.
    bool IsSource() const { return GetPipeline() == 0 && GetStageNumber() == 0; }

    bool ParseSource(const char* arguments)
    {
        const char* position = arguments;
        std::string word;
        m_pWordArg->m_cursor = &position;
        m_pWordArg->m_out = &word;
        if (!m_pManager->NextWord(m_pWordArg.get()) || UpperWord(word) != "EOF") {
            m_pManager->StageMessage(this, 2007, MSG_ERROR, arguments, "EOF");
            return false;
        }
        m_pStringArg->m_report = true;
        m_pStringArg->m_cursor = &position;
        m_pStringArg->m_out = &m_sEndText;
        if (!m_pManager->GetString(m_pStringArg.get()))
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
        position = SkipBlanks(position);
        if (*position != '\0') {
            m_pManager->StageMessage(this, 2033, MSG_ERROR, position);
            return false;
        }
        return true;
    }

    bool ParseDisplay(const char* arguments)
    {
        const char* position = arguments;
        std::string word;
        m_pWordArg->m_cursor = &position;
        m_pWordArg->m_out = &word;
        const bool keyword = m_pManager->NextWord(m_pWordArg.get());
        word = UpperWord(word);
        if (!keyword || (word != "DELIMPAIR" && word != "DELIM")) {
            m_pManager->StageMessage(this, 2034, MSG_ERROR, arguments);
            return false;
        }
        m_pStringArg->m_report = true;
        m_pStringArg->m_trailing += ',';
        m_pStringArg->m_skipTrailing = false;
        m_pStringArg->m_cursor = &position;

        position = SkipBlanks(position);
        m_pStringArg->m_out = &m_sFirstDelimiter;
        if (!m_pManager->GetChar(m_pStringArg.get()))
            return false;
        position = SkipBlanks(position);
        if (*position == '\0') {
            m_pManager->StageMessage(this, 2015, MSG_ERROR, ",");
            return false;
        }
        if (*position != ',') {
            m_pManager->StageMessage(this, 2005, MSG_ERROR, position, ",");
            return false;
        }
        position = SkipBlanks(position + 1);
        m_pStringArg->m_out = &m_sSecondDelimiter;
        if (!m_pManager->GetChar(m_pStringArg.get()))
            return false;
        position = SkipBlanks(position);
        if (*position != '\0') {
            m_pManager->StageMessage(this, 2033, MSG_ERROR, position);
            return false;
        }
        return true;
    }

    int RunSource(CApplMessage& prompts)
    {
        port::Console& console = port::ProcessConsole();
        if (!console.HasTerminal()) {
            // Without a terminal there is nobody to type: say so instead of
            // reading end of file as an endless run of empty entries.
            const int error = console.OpenError();
            m_pManager->StageMessage(this, 2002, MSG_ERROR, "Console", "/dev/tty", error,
                                     port::ErrorText(error).c_str());
            return 3;
        }
        port::Waker waker;
        CWakerRegistration registration(m_pManager, &waker);
        port::ConsoleMutex& mutex = port::ConsoleMutex::ForConsole(port::ConsoleIdentity());
        bool first = true;
        while (!m_pStage->GetOutStream(0)->IsDisconnected()) {
            CPromptLock lock(mutex, *m_pManager);
            if (m_pManager->IsStopping())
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
            const bool ended = status != port::ConsoleStatus::Data;
            if (m_pManager->IsStopping() || m_sRecord == m_sEndText || (ended && m_sRecord.empty()))
                break;
            lock.Release();
            // What was typed before an end of file or a failed read is kept.
            m_pManager->Output(this, 0, &m_sRecord);
            if (ended)
                break;
        }
        return 0;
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
        while (m_pManager->PeekTo(this, 0, &m_sRecord)) {
            if (m_pManager->IsStopping())
                break;
            std::string line = m_sFirstDelimiter + m_sRecord + m_sSecondDelimiter;
            if (m_pManager->IsTraceOn())
                line = "CONSOLE: >" + line + "<\n";
            // Written as it stands: the record is never a format.
            records.IssueText(line);
            if (!m_pManager->Output(this, 0, &m_sRecord) && m_bOutputConnected)
                break;
            m_pManager->ReleaseInput(this, 0);
        }
        return 0;
    }

    CStageManager* m_pManager = nullptr;
    CStage* m_pStage = nullptr;
    std::unique_ptr<SWordArg> m_pWordArg;
    std::unique_ptr<SStringArg> m_pStringArg;
    std::string m_sRecord;
    std::string m_sEndText;
    std::string m_sFirstDelimiter;
    std::string m_sSecondDelimiter;
    bool m_bOutputConnected = false;
};

class CConsoleApp : public port::Application {
public:
    bool InitInstance() override { return port::Application::InitInstance(); }
};

}  // namespace

DUCTORA_STAGE(CConsoleApp, CConsole)
