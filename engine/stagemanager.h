#pragma once
// The engine object of one command: the parsed pipelines with their stages
// and labels, the flags of the run and the highest return code, and the
// objects of its phases: what it learns before the parse (SSettings), where
// the parse stands while it runs (SParseState), the trace (STraceState). Its
// methods are the services every stage calls.
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "engine/operands.h"
#include "engine/parsestate.h"
#include "engine/process.h"
#include "engine/regex.h"
#include "engine/rexxentry.h"
#include "engine/settings.h"
#include "engine/stage.h"
#include "engine/stagehandle.h"
#include "engine/tracestate.h"
#include "port/event.h"
#include "port/thread.h"
#include "port/waker.h"

class CProcess;
namespace port {
class Carrier;
class Marker;
struct ProcessOptions;
}

// Message kinds.
enum { MSG_WARNING = 1, MSG_ERROR = 2, MSG_ERROR_NORC = 3 };

class CStageManager {
public:
    struct SPipeline {
        int m_nNumber = 0;
        char m_cStageSep = 0;
        char m_cLabel = ':';
        char m_cEscape = 0;
        int m_nRegex = -1;
        std::string m_sName;
        bool m_bTrace = false;
        std::string m_sText;
        std::vector<std::unique_ptr<CStage>> m_Stages;  // the stage number is the index
    };

    struct m_Label {
        int m_nPipeline = 0;
        int m_nStage = 0;
        std::string m_sName;      // without the ':'
        bool m_bReference = false;
        int m_nDefinition = -1;   // index of the definition record
        int m_nSide = 0;          // reference: 1 the stage writes into it, 0 it reads from it
    };

    using SMacro = ::SMacro;

    CStageManager();
    virtual ~CStageManager();
    CStageManager(const CStageManager&) = delete;
    CStageManager& operator=(const CStageManager&) = delete;

    // The names of the objects other processes open.
    int GetPid() const { return m_nPid; }
    static void FormatStopLockName(std::string& out, int pid);

    // Pipelines and stages.
    int AddPipeline(SPipeline* pipeline);
    int AddStage(int pipeline, int pluginIndex, const std::string& type, bool trace,
                 const std::string& arguments);
    int GetPipelineCount() const { return static_cast<int>(m_Pipelines.size()); }
    int GetStageCount(int pipeline) const;
    CStage* GetStage(int pipeline, int stage) const;
    CStage* GetProcessStage(const CProcess* process) const
    {
        if (process == nullptr)
            return nullptr;
        return process->m_pStage != nullptr ? process->m_pStage : FindProcessStage(process);
    }
    const char* GetPipelineName(int pipeline) const;
    void FormatPipeId(int pipeline, std::string& out) const;

    // The return code: the highest value raised, compared unsigned.
    void RaiseReturnCode(uint32_t value);
    uint32_t GetReturnCode() const { return m_nHighestRc.load(std::memory_order_acquire); }
    void ResetReturnCode() { m_nHighestRc.store(0, std::memory_order_release); }

    bool IsFailed() const { return m_bRunFailed.load(); }
    void SetFailed(bool failed) { m_bRunFailed.store(failed); }
    bool IsMonitorEnding() const { return m_bMonitorMustEnd.load(); }
    void SetStallCheck(bool on) { m_bStallCheck.store(on); }
    bool IsStallCheckOn() const { return m_bStallCheck.load(); }
    int GetPriority() const { return m_nPriority; }
    int GetMonitorFactor() const { return m_nMonitorFactor; }
    // A MONITOR request reached this command (an option, or a parent's marker).
    bool IsMonitorGiven() const { return m_bMonitorGiven; }

    // Messages.
    void HostMessage(int number, int kind, ...);
    void HostMessageV(int number, int kind, va_list inserts);
    bool StageMessage(const CProcess* process, int number, int kind, ...);
    bool StageMessageV(const CProcess* process, int number, int kind, va_list inserts);
    // The same for the stage itself, as its record calls and services know it.
    bool StageMessageFor(const CStage* stage, int number, int kind, ...);
    bool StageMessageForV(const CStage* stage, int number, int kind, va_list inserts);
    void StageText(const CProcess* process, const char* format, ...) __attribute__((format(printf, 3, 4)));
    static void FormatSystemMessage(int error, std::string& out);
    void WriteDumpLine(const std::string& text);

    // The interactive trace (engine/trace*.cpp). Request kinds, and the
    // stream numbers of a process's standard streams and of its parent.
    enum { TRACE_PEEK = 0, TRACE_READ = 1, TRACE_WRITE = 3 };
    enum { TRACE_STDIN = -1, TRACE_STDOUT = -2, TRACE_STDERR = -3 };
    // Switching on also names the console's End and Off markers.
    void SetTrace(bool on)
    {
        if (on)
            SetTraceLockNames();
        m_bTraceOn.store(on);
    }
    bool IsTraceOn() const { return m_bTraceOn.load(); }
    void SetTraceLockNames();
    bool IsTraceInherited() const { return m_Trace.m_bInherited; }
    // Shows one request of a traced stage on the console and holds it at the
    // prompt when the console's count says so; nothing when tracing is off,
    // the stage is not traced or the run stops. For requests outside the
    // streams too (a stage's exchange with the process's standard streams).
    void Trace(CProcess* process, int kind, int stream, long record, const std::string& text);
    void TraceFor(const CStage* stage, int kind, int stream, long record, const std::string& text);
    // The banner with the specification and the prompt's commands.
    void TraceHelp();
    // The console's trace segment: made or joined for the command when
    // tracing is on (message 1030 when it cannot be), then read and written
    // under the console mutex; each failure issues 1031.
    bool OpenTraceSegment();
    bool WriteTraceSegment(int count, int sequence);
    bool ReadTraceSegment(int* count, int* sequence);

    // Settings, discovery and priority.
    bool ReadSettings();
    void ReportRegistryError(const char* key, const char* value, int rc);
    bool DiscoverStages();
    void LoadOptionKeywords();
    int FindStage(const std::string& word) const;
    void ApplyPriority();
    unsigned GetMaxRecordLength() const { return m_nMaxRecordSize; }
    const std::string& GetInstallRoot() const { return m_Settings.m_sInstallRoot; }
    // A child pipe that a stage starts is told to read the settings file this
    // command read: it belongs to the same run and install.
    void PassSettingsFile(port::ProcessOptions& child) const;
    const std::vector<SStageDLL>& GetStageDLLs() const { return m_Settings.m_StageDLLs; }
    const std::vector<SOptionKeyword>& GetOptionKeywords() const { return m_Settings.m_OptionKeywords; }
    const std::vector<SMacro>& GetMacros() const { return m_Settings.m_Macros; }
    char GetDefaultStageSep() const { return m_Settings.m_cDefaultStageSep; }
    int GetDefaultRegex() const { return m_Settings.m_nDefaultRegex; }

    // Commands of the RXPIPE environment.
    enum { MODE_PIPE = 0, MODE_PEEKTO = 1, MODE_READTO = 2, MODE_OUTPUT = 3 };
    // Runs one command on the calling thread, with the variables of the
    // program that issued it.
    uint32_t RunCommand(int mode, IRexxVariablePool* variables, const std::string& text);
    bool PipeCommand(const std::string& text);
    // The record sub-commands of a program that a Nestflow stage runs.
    bool PeekToCommand(const std::string& text);
    bool ReadToCommand(const std::string& text);
    bool OutputCommand(const std::string& text);
    // The variable target of PEEKTO and READTO: a name, or name[n] for item n
    // of an existing array; nothing may follow it.
    bool ParseRexxTarget(const std::string& text, std::string* name, bool* indexGiven, int* index);
    // Creates or opens the cross-process event `name`, sets it and lets go.
    static void SignalEvent(const std::string& name);
    bool IsNestflowChild() const { return m_bNestflowChild; }
    void SetNestflowChild(bool on) { m_bNestflowChild = on; }
    void SetContextVariables(IRexxVariablePool* variables) { m_pContextVariables = variables; }
    IRexxVariablePool* GetContextVariables() const { return m_pContextVariables; }

    // The program's variables (engine/rexxvars.cpp). Names are upper-cased
    // before use; a stage's own thread hands its call to the command's thread.
    // "Not found" results: GetRexxVariable 1; the item calls 2, and 3 for an
    // index above the count.
    int GetRexxVariable(const std::string& name, std::string* out);
    int GetStemCount(const std::string& name);
    int GetStemItem(const std::string& name, int n, std::string* out);
    bool GetStemList(const std::string& name, std::vector<std::string>* list);
    bool IsStemVariable(const std::string& name);
    int GetArraySize(const std::string& name);
    int GetArrayItem(const std::string& name, int n, std::string* out);
    bool GetArrayList(const std::string& name, std::vector<std::string>* list);
    bool IsArrayVariable(const std::string& name);
    static bool IsValidRexxName(const std::string& name, int mode);
    // A change to queue; it stays where it is for the whole command.
    CRexxEntry* NewRexxEntry();
    // Applies every queued change in order (command thread, after the run).
    void StoreRexxEntries();
    // Wakes the command thread's wait in the run.
    void NotifyCommandThread();

    // Operand requests, words and numbers: each returns true when the operand
    // was accepted; false leaves the result code in the request.
    bool NextWord(SWordArg* arg);
    bool NextToken(const char** position, std::string* out);
    bool GetIntegerText(SIntegerArg* arg);
    bool ConvertInteger(SIntegerArg* arg);
    bool GetFloatText(SFloatArg* arg);
    bool ConvertFloat(SFloatArg* arg);

    // Character and string operands: a delimited string, hexchar or binchar
    // (GetString), one character (GetChar), a character range (GetCharRange);
    // the converters replace the request's output string by the characters
    // its hex or binary digits denote (never the character of code 0).
    bool GetString(SStringArg* arg);
    bool GetChar(SStringArg* arg);
    bool GetCharRange(SCharRangeArg* arg);
    bool HexcharsToString(SStringArg* arg);
    bool BincharsToString(SStringArg* arg);

    // Ranges and extraction: GetRange reads one range operand; the three
    // cutters never fail, a range that selects nothing gives an empty part.
    bool GetRange(SRangeArg* arg);
    static void ExtractColumns(SExtractArg* arg);
    static void ExtractWords(SExtractArg* arg);
    static void ExtractFields(SExtractArg* arg);

    // Input groups: a CASEI( ) or ZONE( ) prefix at the start of a stage's
    // operands. True with the position unchanged when there is none.
    bool ParseGroupPrefix(CProcess* stage, const char** position);
    bool ParseCaseiGroup(CProcess* stage, const char** position);
    bool ParseZoneGroup(CProcess* stage, const char** position);

    // File names, regular expressions and wildcards; these always issue
    // their messages.
    bool GetFilename(CProcess* stage, const char** position, std::string* out, bool checkProgram);
    bool CheckRexxProgramFile(CProcess* stage, const std::string& name);
    // The file a REXX program name stands for, as CheckRexxProgramFile opens
    // it: absolute, with ".rex" unless it ends in it.
    std::string RexxProgramPath(const std::string& name) const;
    bool CheckQuotes(CProcess* stage, const char** position);
    // Compiles with the grammar of the stage's pipeline; icase unless
    // caseSensitive. Errors while matching are reported for the stage too.
    bool CompileRegex(CProcess* stage, CRegex* regex, const std::string& expression, bool caseSensitive);
    // Message 2018 for a regular-expression error, compiling or matching.
    void ReportRegexError(CProcess* stage, const std::regex_error& error, const std::string& expression,
                          bool matching);
    // '*' any run, '?' any one character; the whole text, case-sensitive.
    static bool WildcardMatch(const std::string& pattern, const std::string& text);

    // Specification parsing: the text, the option list of each pipeline, its
    // stages and labels, and the stream check of the run. ParseOptions,
    // ParseStages, the option reports and AddLabel work on where the parse
    // stands, so they run only within ParseSpecification.
    bool ParseSpecification(const std::string& text);
    bool ParseOptions();
    bool ParseStages();
    const char* FindOptionKeyword(const std::string& word) const;
    void ReportOptionDefined(const char* keyword);
    void ReportOptionReserved(const char* keyword, const std::string& value, const std::string& reserved);
    void ReportOptionMissing(const char* keyword, const char* expected);
    void ReportOptionInvalid(const char* keyword, const std::string& value, const char* expected);
    bool IsLabel(int pipeline, const std::string& word) const;
    bool AddLabel(int pipeline, int stage, const std::string& word);
    int FindLabelDefinition(const std::string& name) const;
    int NextLabelReference(int pipeline, int stage, int start) const;
    bool ValidateStreams(int pipeline, int stage);
    bool IsTraceRequested() const { return m_Trace.m_bRequested; }
    void SetTraceRequested(bool on) { m_Trace.m_bRequested = on; }

    // Run and workers: wire the stages, start one worker each, hold them at
    // the start barrier until every stage has parsed its operands and the
    // streams are checked, release them together and wait for their end.
    bool Run();
    bool StartStageWorker(int pipeline, int stage);
    int CallBeginStage(int pipeline, int stage);
    bool InitHandshake(SStageHandle* handle);
    // Binds both ends of each connection of the stage to each other and to
    // the partner stages, before any stage runs.
    void BindStreams(int pipeline, int stage);

    // Record hand-off: nothing is ever queued between stages. Each call
    // names the calling stage; false (or -1) is end of file.
    bool ReadTo(CProcess* process, int n, std::string* out);
    bool PeekTo(CProcess* process, int n, std::string* out);
    bool ReleaseInput(CProcess* process, int n);
    bool ReadToAny(CProcess* process, std::string* out);
    int PeekToAny(CProcess* process, std::string* out);
    bool Output(CProcess* process, int n, const std::string* record);
    bool IsOutputPartnerWaiting(CProcess* process, int n);
    bool IsInputPartnerWaiting(CProcess* process, int n);
    void SeverOutput(CProcess* process, int n);
    void SeverInput(CProcess* process, int n);

    // Stop and monitor. StopAll's kinds: after a failure (raises the return
    // code to 3), the trace's End (leaves it), and a request from outside the
    // run (an interrupt, a hang-up of the terminal, the parent's stop event):
    // as a failure while no target has been replaced; after a replacement it
    // leaves the return code, so that the result agrees with the targets.
    enum { STOP_FAILURE = 1, STOP_TRACE_END = 2, STOP_REQUEST = 3 };
    void StopAll(int kind);
    // Runs `replace` (the rename or removal that replaces a file target)
    // unless the run is stopping; no stop comes between the test and the
    // replacement. False when it did not run. `replace` says whether the
    // target was replaced.
    bool ReplaceTarget(const std::function<bool()>& replace);
    bool IsStopping() const { return m_bStopping.load(std::memory_order_acquire); }
    void StallDump();
    bool IsStallDumped() const { return m_bStallDumped.load(); }
    // A stage waiting on something no record call reaches (console input)
    // registers a waker; the stop step signals every registered one.
    void RegisterWaker(port::Waker* waker);
    void UnregisterWaker(port::Waker* waker);
    const std::string& GetStopEventName() const { return m_sStopEventName; }

private:
    CStage* FindProcessStage(const CProcess* process) const;
    friend class CManagerTestAccess;

    // What the command learns before its parse; where the parse stands, while
    // it runs; and the interactive trace.
    SSettings m_Settings;
    std::unique_ptr<SParseState> m_pParse;
    STraceState m_Trace;

    // What the parse leaves, and the command's own state.
    std::vector<m_Label> m_Labels;
    std::vector<std::string> m_SpecSources;
    std::vector<SPipeline> m_Pipelines;
    std::string m_sCurrentSpec;
    bool m_bNestflowChild = false;
    std::atomic<uint32_t> m_nHighestRc{0};
    std::atomic<bool> m_bRunFailed{false};
    std::atomic<bool> m_bStallDumped{false};
    std::atomic<bool> m_bStopping{false};
    std::atomic<bool> m_bMonitorMustEnd{false};
    std::atomic<bool> m_bStallCheck{false};
    bool m_bMonitorValue = false;
    int m_nMonitorFactor = 1;
    bool m_bMonitorGiven = false;
    bool m_bMonitorOptionSeen = false;
    bool m_bMonitorStarted = false;
    int m_nPriority = 0;              // the PRIORITY option's class, 0 when none
    std::FILE* m_pDumpFile = nullptr;
    std::string m_sDumpPrefix;
    int m_nPid = 0;
    std::string m_sStopEventName;
    IRexxVariablePool* m_pContextVariables = nullptr;
    // Read by every record call, so kept here: the longest record plus 1
    // (set by the settings read), and whether tracing is on.
    unsigned m_nMaxRecordSize = 0;
    std::atomic<bool> m_bTraceOn{false};

    // Variables: the host's pool, the queue of changes, and the calls other
    // threads hand to the command's thread.
    struct SCommandRequest;
    IRexxVariablePool* VariablePool() const { return m_pContextVariables; }
    bool FetchVariable(const std::string& name, std::string* value);
    void OnCommandThread(const std::function<void()>& call);
    void ServeCommandRequests();
    std::mutex m_EntryLock;
    std::deque<CRexxEntry> m_RexxEntries;  // a deque: entries never move
    std::thread::id m_CommandThread;
    std::mutex m_RequestLock;
    std::vector<SCommandRequest*> m_Requests;

    // Run and workers.
    friend class CStageWorker;
    friend class CMonitorWorker;
    void WireStage(int pipeline, int stage);
    // The command thread's waits of the run: until every event is set.
    void WaitForAll(const std::vector<port::Event*>& events);
    void ReleaseStartedWorkers();
    void JoinWorkers();
    void EndMonitor();
    void FreeLibraries();
    void SeverAtEnd(CStage* stage);
    port::Thread m_MonitorThread;
    port::Event m_MonitorWake;        // ends the monitor's sleep at once
    // Drives the stages' fibers on the command's thread. Made before the
    // monitor starts and kept until the manager goes, so a late wake-up from
    // another thread never reaches a freed fiber.
    std::unique_ptr<port::Carrier> m_pCarrier;
    // Drives the fibers until `done` is true (checked whenever none can run),
    // serving the variable calls of the stages' plain threads meanwhile.
    void DriveFibers(const std::function<bool()>& done);

public:
    // Record hand-off of the stage itself, as the calls above after their
    // look-up of the process's stage. A write (buffer holds the record, left
    // as it is), a read or a peek (the record is copied into buffer) on
    // stream n. The services' record calls make its near way inline.
    enum TransferKind { TRANSFER_WRITE, TRANSFER_READ, TRANSFER_PEEK };
    __attribute__((noinline)) bool Transfer(CStage* self, int n, std::string* buffer, TransferKind kind);
    // The any-input take; the input the record came from, or -1.
    int TakeFromAny(CStage* self, std::string* out, bool release);
    bool ReleaseInputOf(CStage* self, int n);

private:
    // A write of a record longer than the longest allowed: message 2072 and
    // the stop. Out of Transfer's way, which so keeps a smaller frame.
    __attribute__((noinline, cold)) void RefuseLongRecord(CStage* self, const std::string& record);
    // Transfer's own way, for a stage's fiber on a near connection, inline in
    // it and in the services' record calls (engine/handoff.cpp).
    friend class CStageServices;
    bool TransferNear(CStage* self, int n, std::string* buffer, TransferKind kind, bool anyInput = false);
    // The general way of Transfer: any stream, thread or trace.
    __attribute__((noinline)) bool TransferFar(CStage* self, int n, std::string* buffer, TransferKind kind);
    // A take's trace and release after the near take (engine/handoff.cpp).
    __attribute__((noinline)) bool TraceTake(CStage* self, CConnection* connection, std::string* buffer,
                                             TransferKind kind);
    // The wait for the partner and its outcome, entered by a tail call
    // (engine/handoff.cpp); six arguments with this, so that it can be one.
    __attribute__((noinline)) bool AwaitTransfer(CStage* self, CConnection* connection, uint64_t offer,
                                                 std::string* buffer, TransferKind kind);
    bool IssueStageMessage(const CStage* stage, int pipeline, int stageNumber, int number, int kind,
                           va_list inserts);
    void IssueStageText(const CStage* stage, int pipeline, int stageNumber, const std::string& text);
    // Wakes the stage if it sleeps in a record call; it looks again.
    void WakeStage(int pipeline, int stage);
    // The interactive trace's view of each record call, out of the record
    // calls' way: they test IsTraceOn first.
    __attribute__((noinline, cold)) void TraceRecordCall(const CStage* stage, int kind, int stream, long record,
                                                         const std::string& text);
    // The run's help, once per console, before the stages go.
    void ShowTraceHelpOnce();
    // What the prompt asks of the request it holds (engine/trace.cpp).
    enum TracePromptResult { PROMPT_GO_ON, PROMPT_UNSEEN, PROMPT_ENDED, PROMPT_FAILED, PROMPT_HUNG_UP };
    TracePromptResult TracePrompt(int* count, int sequence);

    // Stop and monitor.
    std::mutex m_WiringLock;          // wiring and the stop step's walk exclude each other
    std::mutex m_ReplaceLock;         // the stopping flag against a target's replacement
    bool m_bTargetReplaced = false;   // under m_ReplaceLock
    // Severs every stream and wakes every waiting stage; m_WiringLock held.
    void SeverAndWakeAll();
    // Holds the stop marker of every Nestflow stage's child, while the manager lives.
    void MarkNestflowChildren();
    std::vector<std::unique_ptr<port::Marker>> m_ChildStopMarkers;
    std::mutex m_WakerLock;
    std::vector<port::Waker*> m_Wakers;

    // Specification parsing, on the state in m_pParse.
    bool ParsePipelines(const std::string& text);
    bool ApplyOption(SParseState::m_SOptionList& list, const char* keyword, const std::string& value);
    // NextToken over a counted text.
    static bool TakeToken(const std::string& text, size_t* position, std::string* out);
};

// The process-wide current manager: the one constructed last, while it lives.
CStageManager* GetStageManager();
