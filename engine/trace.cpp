// The interactive trace: every request of a traced stage is shown on the
// console, and held at the prompt "trace ?: " while the console's count is 0.
// The console mutex makes the prompt, the display and the count's update of
// one request exclusive among every stage and process on the console.
#include <system_error>

#include "engine/applmessage.h"
#include "engine/process.h"
#include "engine/promptlock.h"
#include "engine/stagemanager.h"
#include "engine/tracemarkers.h"
#include "engine/tracetext.h"
#include "port/console.h"
#include "port/consolemutex.h"
#include "port/waker.h"

namespace {

// One line from the console; the stop step ends the wait.
port::ConsoleLine ReadCommandLine(CStageManager& manager, const port::Console& console)
{
    std::unique_ptr<port::Waker> waker;
    try {
        waker = std::make_unique<port::Waker>();
    } catch (const std::system_error&) {
        // Without a waker the wait ends only with the line.
        return console.ReadLine(nullptr);
    }
    manager.RegisterWaker(waker.get());
    port::ConsoleLine line = console.ReadLine(waker.get());
    manager.UnregisterWaker(waker.get());
    return line;
}

}  // namespace

void CStageManager::TraceRecordCall(const CStage* stage, int kind, int stream, long record, const std::string& text)
{
    TraceFor(stage, kind, stream, record, text);
}

void CStageManager::Trace(CProcess* process, int kind, int stream, long record, const std::string& text)
{
    if (IsStopping() || !IsTraceOn())
        return;
    TraceFor(GetProcessStage(process), kind, stream, record, text);
}

void CStageManager::TraceFor(const CStage* stage, int kind, int stream, long record, const std::string& text)
{
    if (IsStopping() || !IsTraceOn())
        return;
    if (stage == nullptr || !stage->IsTraced())
        return;
    CPromptLock lock(port::ConsoleMutex::ForConsole(port::ConsoleIdentity()), *this);
    if (IsStopping())
        return;
    // The mutex is let go before the stop: the stop may wait for a child
    // process, which may want the console too.
    if (tracemarkers::Exists(m_Trace.m_sEndEventName)) {
        lock.Release();
        StopAll(STOP_TRACE_END);
        return;
    }
    int count = 0;
    int sequence = 0;
    if (!ReadTraceSegment(&count, &sequence)) {
        lock.Release();
        StopAll(STOP_FAILURE);
        return;
    }
    sequence = sequence == 2147483647 ? 0 : sequence + 1;
    if (count == 0) {
        switch (TracePrompt(&count, sequence)) {
        case PROMPT_GO_ON:
            break;
        case PROMPT_UNSEEN:
            return;
        case PROMPT_ENDED:
            lock.Release();
            StopAll(STOP_TRACE_END);
            return;
        case PROMPT_FAILED:
            lock.Release();
            StopAll(STOP_FAILURE);
            return;
        case PROMPT_HUNG_UP:
            lock.Release();
            StopAll(STOP_REQUEST);
            return;
        }
    } else if (count > 0) {
        --count;
    }
    if (!IsTraceOn())
        return;
    std::string pipeId;
    FormatPipeId(stage->GetPipeline(), pipeId);
    const std::string header = tracetext::Header(sequence, pipeId, stage->GetStageNumber(), stage->GetType());
    CApplMessage writer(false, false, header.c_str());
    writer.IssueText(tracetext::Request(kind, record, stream, text));
    if (!WriteTraceSegment(count, sequence)) {
        lock.Release();
        StopAll(STOP_FAILURE);
    }
}

CStageManager::TracePromptResult CStageManager::TracePrompt(int* count, int sequence)
{
    const port::Console& console = port::ProcessConsole();
    for (;;) {
        if (!IsTraceOn())
            return PROMPT_GO_ON;
        if (tracemarkers::Exists(m_Trace.m_sEndEventName))
            return PROMPT_ENDED;
        if (tracemarkers::Exists(m_Trace.m_sOffEventName)) {
            SetTrace(false);
            return PROMPT_UNSEEN;
        }
        // Nobody can answer: the requests are shown as they come.
        if (!console.HasTerminal())
            m_Trace.m_bPromptless = true;
        if (m_Trace.m_bPromptless)
            return PROMPT_GO_ON;

        console.Write("trace ?: ");
        const port::ConsoleLine line = ReadCommandLine(*this, console);
        CApplMessage(false, false, nullptr).IssueText("");
        if (line.status == port::ConsoleStatus::Interrupted)
            return PROMPT_UNSEEN;
        // A terminal that hung up asks for a stop, as its SIGHUP does.
        if (line.status == port::ConsoleStatus::HungUp)
            return PROMPT_HUNG_UP;
        if (line.status != port::ConsoleStatus::Data) {
            m_Trace.m_bPromptless = true;
            return PROMPT_GO_ON;
        }

        const tracetext::SCommand command = tracetext::ParseCommand(line.text);
        switch (command.kind) {
        case tracetext::SCommand::GO_ON:
            return PROMPT_GO_ON;
        case tracetext::SCommand::RUN:
            // This request is one of the count.
            *count = command.count < 0 ? -1 : command.count - 1;
            return WriteTraceSegment(*count, sequence) ? PROMPT_GO_ON : PROMPT_FAILED;
        case tracetext::SCommand::END:
            SetTrace(false);
            tracemarkers::Hold(m_Trace.m_sEndEventName);
            return PROMPT_ENDED;
        case tracetext::SCommand::OFF:
            SetTrace(false);
            tracemarkers::Hold(m_Trace.m_sOffEventName);
            return PROMPT_UNSEEN;
        case tracetext::SCommand::HELP:
            TraceHelp();
            break;
        case tracetext::SCommand::SOURCE: {
            CApplMessage writer(false, false, nullptr);
            for (const std::string& source : m_SpecSources)
                writer.IssueText("> " + source);
            writer.IssueText("\n");
            break;
        }
        case tracetext::SCommand::INVALID:
            HostMessage(1033, MSG_ERROR_NORC, line.text.c_str(),
                        command.countInvalid ? tracetext::CountRangeText().c_str() : "");
            break;
        }
    }
}

void CStageManager::TraceHelp()
{
    CApplMessage(false, false, nullptr).IssueText(tracetext::Help(m_sCurrentSpec));
}

void CStageManager::ShowTraceHelpOnce()
{
    if (!IsTraceOn() || IsFailed())
        return;
    const std::string name = tracemarkers::Name("TraceHelpLock-");
    // Under the console mutex: two processes starting together show it once.
    port::ConsoleLock lock(port::ConsoleIdentity());
    if (tracemarkers::Exists(name))
        return;
    TraceHelp();
    tracemarkers::Hold(name);
}
