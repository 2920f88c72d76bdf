#pragma once
// The host's side of the interpreter: it starts programs on the calling thread
// with the host's exits, runs external routines, keeps the interpreter's error
// lines and the condition that a command of the RXPIPE environment raised.
//
// Everything the interpreter calls back (the command handler, the exits) runs
// on the thread of the program concerned; only that thread may enter the
// interpreter. An external routine runs on a thread of its own, because a
// program started inside a running one on the same thread upsets the caller's
// state; its caller waits for it, so one thread at a time is active.
#include <pthread.h>
#include <signal.h>

#include <mutex>
#include <string>
#include <vector>

#include "Pipe/conditionreport.h"
#include "Pipe/rexxapi.h"

namespace host {

// What a program run through the interpreter ended with.
struct ProgramOutcome {
    long startResult = 0;     // 0, minus an error number (a condition), or above 0: not started
    bool hasResult = false;
    std::string result;
    bool haltUnseen = false;  // a command set the halt as the program's last clause
};

class RexxBridge {
public:
    static RexxBridge& Instance();

    // Makes "RXPIPE" and the host's exits known on the calling thread, which
    // must be the one that starts the program. 0 or the interpreter's code.
    unsigned long RegisterThread();

    // Runs a program file on the calling thread (registered first). `argv` may
    // be null when `argc` is 0: the program then has no argument at all.
    ProgramOutcome RunProgram(const std::string& path, long argc, PRXSTRING argv, int callType);

    // The program running on the calling thread ("" when none).
    static const std::string& CurrentProgram();

    // Raises HALT in the innermost running program, from any thread. The
    // interpreter takes a halt only from the thread that runs the program, so
    // that thread is sent kHaltSignal, whose handler sets it there. Install
    // the handler once, before any program runs.
    static constexpr int kHaltSignal = SIGUSR2;
    static void InstallHaltSignal();
    void HaltFromOutside();

    // A command begins: the program went on after any earlier command, so
    // what that one recorded is dropped.
    void CommandStarted();
    // A command ends with `text` as its condition: recorded for the report,
    // and the halt set so that the program stops after the command unless it
    // traps HALT.
    void RaiseCommandCondition(const std::string& text);

    // The condition that ended a top-level program, when one did. `traceback`
    // gets the interpreter's report lines other than the one summarised.
    bool TakeCondition(const ProgramOutcome& outcome, const std::string& program, ConditionReport& report,
                       std::vector<std::string>& traceback);

    // Exit handlers (called by the interpreter).
    LONG SioExit(LONG subfunction, PEXIT parameters);
    LONG FunctionExit(PEXIT parameters);
    LONG TerminationExit();

private:
    RexxBridge() = default;
    void NoteActivity();
    bool ProbeHaltUnseen();

    std::mutex m_threadsLock;
    std::vector<pthread_t> m_programThreads;  // of the running programs, the innermost last
    std::mutex m_lock;
    std::vector<std::string> m_report;  // error lines of the latest report
    bool m_bActivity = false;           // the program did something since the last error line
    std::string m_sRecorded;            // condition text of the latest command, or empty
    std::string m_sRecordedProgram;     // the program that issued that command
    int m_nRecordedLine = 0;            // its line, when the trace showed it
    bool m_bHaltPending = false;        // a halt set by a command that no program has taken yet
};

}  // namespace host
