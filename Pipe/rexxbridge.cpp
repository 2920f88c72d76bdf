#include "Pipe/rexxbridge.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

#include "Pipe/programfile.h"
#include "port/text.h"
#include "Pipe/rxpipehandler.h"

namespace host {
namespace {

char kExitName[] = "PIPEHOST";

// Per program thread: the program it runs, how often the termination exit
// came, whether the halt probe is running, what the probe found.
struct ThreadProgram {
    std::string path;
    int terminationCalls = 0;
    bool probing = false;
    bool haltUnseen = false;
};
thread_local ThreadProgram t_program;

LONG APIENTRY HostExit(LONG function, LONG subfunction, PEXIT parameters)
{
    RexxBridge& bridge = RexxBridge::Instance();
    switch (function) {
    case RXSIO:
        return bridge.SioExit(subfunction, parameters);
    case RXFNC:
        return subfunction == RXFNCCAL ? bridge.FunctionExit(parameters) : RXEXIT_NOT_HANDLED;
    case RXTER:
        return bridge.TerminationExit();
    default:
        return RXEXIT_NOT_HANDLED;
    }
}

std::string Text(const RXSTRING& s)
{
    return s.strptr != nullptr ? std::string(s.strptr, s.strlength) : std::string();
}

long StartResult(APIRET r)
{
    // RexxStart returns minus the error number in an unsigned type.
    return static_cast<int32_t>(static_cast<uint32_t>(r));
}

// Hands `text` to the interpreter as a result, in its offered buffer when it fits.
bool SetResult(RXSTRING& target, const std::string& text)
{
    if (target.strptr == nullptr || target.strlength < text.size() + 1) {
        char* memory = static_cast<char*>(RexxAllocateMemory(static_cast<ULONG>(text.size() + 1)));
        if (memory == nullptr)
            return false;
        target.strptr = memory;
    }
    std::memcpy(target.strptr, text.data(), text.size());
    target.strptr[text.size()] = '\0';
    target.strlength = text.size();
    return true;
}

extern "C" void OnHaltSignal(int)
{
    const int saved = errno;
    RexxSetHalt(getpid(), 0);
    errno = saved;
}

}  // namespace

void RexxBridge::InstallHaltSignal()
{
    struct sigaction action {};
    action.sa_handler = OnHaltSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(kHaltSignal, &action, nullptr);
}

void RexxBridge::HaltFromOutside()
{
    std::lock_guard<std::mutex> guard(m_threadsLock);
    if (!m_programThreads.empty())
        pthread_kill(m_programThreads.back(), kHaltSignal);
}

RexxBridge& RexxBridge::Instance()
{
    static RexxBridge bridge;
    return bridge;
}

unsigned long RexxBridge::RegisterThread()
{
    APIRET rc = RexxRegisterSubcomExe("RXPIPE", RxPipeHandler, nullptr);
    if (rc != RXSUBCOM_OK)
        return rc;
    rc = RexxRegisterExitExe(kExitName, HostExit, nullptr);
    return rc == RXEXIT_OK ? 0 : rc;
}

const std::string& RexxBridge::CurrentProgram()
{
    return t_program.path;
}

ProgramOutcome RexxBridge::RunProgram(const std::string& path, long argc, PRXSTRING argv, int callType)
{
    ThreadProgram saved = t_program;
    t_program = ThreadProgram{};
    t_program.path = path;

    RXSYSEXIT exits[] = {{kExitName, RXSIO}, {kExitName, RXFNC}, {kExitName, RXTER}, {nullptr, RXENDLST}};
    SHORT returnCode = 0;
    RXSTRING result{0, nullptr};
    {
        std::lock_guard<std::mutex> guard(m_threadsLock);
        m_programThreads.push_back(pthread_self());
    }
    APIRET rc = RexxStart(argc, argv, path.c_str(), nullptr, nullptr, callType, exits, &returnCode, &result);
    {
        std::lock_guard<std::mutex> guard(m_threadsLock);
        m_programThreads.pop_back();
    }

    ProgramOutcome outcome;
    outcome.startResult = StartResult(rc);
    if (result.strptr != nullptr) {
        outcome.hasResult = true;
        outcome.result.assign(result.strptr, result.strlength);
        RexxFreeMemory(result.strptr);
    }
    outcome.haltUnseen = t_program.haltUnseen;
    t_program = saved;
    return outcome;
}

void RexxBridge::NoteActivity()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_bActivity = true;
}

void RexxBridge::CommandStarted()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_bActivity = true;
    m_sRecorded.clear();
    m_sRecordedProgram.clear();
    m_nRecordedLine = 0;
    m_bHaltPending = false;
}

void RexxBridge::RaiseCommandCondition(const std::string& text)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_sRecorded = text;
        m_sRecordedProgram = t_program.path;
        m_nRecordedLine = 0;
        m_bHaltPending = true;
    }
    RexxSetHalt(getpid(), 0);
}

LONG RexxBridge::SioExit(LONG subfunction, PEXIT parameters)
{
    if (t_program.probing)
        return subfunction == RXSIOTRC ? RXEXIT_HANDLED : RXEXIT_NOT_HANDLED;
    if (subfunction != RXSIOTRC) {
        // SAY and input go on as the interpreter does them.
        NoteActivity();
        return RXEXIT_NOT_HANDLED;
    }
    std::string line = Text(reinterpret_cast<RXSIOTRC_PARM*>(parameters)->rxsio_string);
    if (ClassifyTraceLine(line) == TraceLineKind::Ordinary) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_bActivity = true;
            int number = 0;
            if (m_bHaltPending && m_nRecordedLine == 0 && ParseTracedClauseLine(line, number))
                m_nRecordedLine = number;
        }
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
        return RXEXIT_HANDLED;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_bActivity) {
        m_report.clear();
        m_bActivity = false;
    }
    m_report.push_back(line);
    return RXEXIT_HANDLED;
}

LONG RexxBridge::FunctionExit(PEXIT parameters)
{
    auto* call = reinterpret_cast<RXFNCCAL_PARM*>(parameters);
    NoteActivity();
    std::string name(reinterpret_cast<const char*>(call->rxfnc_name), call->rxfnc_namel);
    std::string path;
    if (!FindExternalRoutine(name, FolderOf(t_program.path), path))
        return RXEXIT_NOT_HANDLED;  // the interpreter goes on: error 43

    bool subroutine = call->rxfnc_flags.rxffsub != 0;
    unsigned long registered = 0;
    ProgramOutcome outcome;
    try {
        std::thread routine([&] {
            registered = RegisterThread();
            if (registered == 0)
                outcome = RunProgram(path, call->rxfnc_argc, call->rxfnc_argv,
                                     subroutine ? RXSUBROUTINE : RXFUNCTION);
        });
        routine.join();
    } catch (const std::exception&) {
        call->rxfnc_flags.rxfferr = 1;
        return RXEXIT_HANDLED;
    }
    if (registered != 0 || outcome.startResult > 0) {
        call->rxfnc_flags.rxfferr = 1;
        return RXEXIT_HANDLED;
    }
    if (outcome.startResult == -4 || outcome.haltUnseen) {
        // The routine was halted by a command: its caller stops too, after
        // this clause, unless it traps HALT.
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_bHaltPending = true;
        }
        RexxSetHalt(getpid(), 0);
        if (subroutine) {
            call->rxfnc_retc.strptr = nullptr;
            call->rxfnc_retc.strlength = 0;
        } else if (!SetResult(call->rxfnc_retc, std::string())) {
            call->rxfnc_flags.rxfferr = 1;
        }
        return RXEXIT_HANDLED;
    }
    if (outcome.startResult < 0) {
        call->rxfnc_flags.rxfferr = 1;  // error 40 in the caller
        return RXEXIT_HANDLED;
    }
    if (!outcome.hasResult) {
        call->rxfnc_retc.strptr = nullptr;
        call->rxfnc_retc.strlength = 0;
    } else if (!SetResult(call->rxfnc_retc, outcome.result)) {
        call->rxfnc_flags.rxfferr = 1;
    }
    return RXEXIT_HANDLED;
}

LONG RexxBridge::TerminationExit()
{
    if (t_program.probing || ++t_program.terminationCalls != 1)
        return RXEXIT_NOT_HANDLED;
    bool pending;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        pending = m_bHaltPending;
    }
    if (pending && ProbeHaltUnseen()) {
        t_program.haltUnseen = true;
    } else if (pending) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_bHaltPending = false;  // the program trapped it and went on
    }
    return RXEXIT_NOT_HANDLED;
}

// The interpreter looks at the halt only between clauses, so a halt that a
// command set in the program's last clause never reaches the program. A tiny
// program run here, at the program's end, tells: it is halted when the halt
// is still there (and takes it away).
bool RexxBridge::ProbeHaltUnseen()
{
    char source[] = "nop\n";
    RXSTRING instore[2];
    instore[0].strptr = source;
    instore[0].strlength = std::strlen(source);
    instore[1].strptr = nullptr;
    instore[1].strlength = 0;
    RXSYSEXIT exits[] = {{kExitName, RXSIO}, {nullptr, RXENDLST}};
    SHORT returnCode = 0;
    RXSTRING result{0, nullptr};
    t_program.probing = true;
    APIRET rc = RexxStart(0, nullptr, "halt-probe", instore, nullptr, RXSUBROUTINE, exits, &returnCode, &result);
    t_program.probing = false;
    if (result.strptr != nullptr)
        RexxFreeMemory(result.strptr);
    return StartResult(rc) == -4;
}

bool RexxBridge::TakeCondition(const ProgramOutcome& outcome, const std::string& program, ConditionReport& report,
                               std::vector<std::string>& traceback)
{
    std::lock_guard<std::mutex> guard(m_lock);
    traceback.clear();
    if (outcome.startResult == 0 && !outcome.haltUnseen)
        return false;
    if (outcome.startResult == 0) {
        report = RecordedConditionReport(m_sRecorded, m_sRecordedProgram, m_nRecordedLine);
        return true;
    }
    // The first error line of the report is where the condition arose; a
    // routine's error comes before its caller's.
    size_t summarised = m_report.size();
    ErrorHead head;
    for (size_t i = 0; i < m_report.size(); ++i) {
        if (ClassifyTraceLine(m_report[i]) == TraceLineKind::ErrorHead && ParseErrorHead(m_report[i], head)) {
            summarised = i;
            break;
        }
    }
    for (size_t i = 0; i < m_report.size(); ++i)
        if (i != summarised)
            traceback.push_back(m_report[i]);
    bool found = summarised < m_report.size();
    if (outcome.startResult == -4 && !m_sRecorded.empty()) {
        report = RecordedConditionReport(m_sRecorded, found ? head.program : m_sRecordedProgram,
                                         found ? head.line : m_nRecordedLine);
        return true;
    }
    if (found) {
        report.name = head.code == 4 ? "HALT" : "SYNTAX";
        report.program = head.program;
        report.line = head.line;
        report.code = head.code;
        report.message = head.text;
    } else {
        report.name = -outcome.startResult == 4 ? "HALT" : "SYNTAX";
        report.program = program;
        report.line = 0;
        report.code = static_cast<int>(-outcome.startResult);
        report.message = port::Format("The program ended with error %ld", -outcome.startResult);
    }
    return true;
}

}  // namespace host
