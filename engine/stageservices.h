#pragma once
// What the engine offers one stage: the only engine type a stage sees.
//
// An opaque object with exported functions: a stage holds a pointer to its
// services (the stage base takes it from the handle) and every call below is
// a function of the engine library. The class has no data a plug-in could
// compile in, and nothing here is inline, so a plug-in built against one
// install keeps working with a later engine of the same major version
// whatever the engine's own classes hold. Values a call takes or gives (the
// operand requests of engine/operands.h, CRegex, CRexxEntry) are part of this
// contract; the manager and the engine's record of a stage are not.
#include <cstdarg>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "engine/operands.h"
#include "engine/rexxentry.h"

class CProcess;
class CRegex;
struct SStageHandle;
namespace port {
class Waker;
struct ProcessOptions;
}

class CStageServices {
public:
    CStageServices(const CStageServices&) = delete;
    CStageServices& operator=(const CStageServices&) = delete;

    // The services of the stage a worker's handle names, for the stage
    // object `process` built from it.
    static CStageServices* Of(const SStageHandle* handle, CProcess* process);
    // The start barrier, from the plug-in's BeginStage once Parse has
    // returned: true once every stage of the run may go, false when the run
    // has failed (the stage then does not run).
    static bool InitHandshake(SStageHandle* handle);

    // Record calls (each may park the stage until its partner acts). False,
    // or -1, is end of file: the stream is not connected or its partner ended.
    bool ReadTo(int n, std::string* record);
    bool PeekTo(int n, std::string* record);
    bool Release(int n);
    bool ReadAny(std::string* record);
    // The stream the record came from, or -1.
    int PeekAny(std::string* record);
    // True once the reader has taken the record.
    bool Output(int n, const std::string& record);
    bool IsOutputPartnerWaiting(int n);
    bool IsInputPartnerWaiting(int n);
    void SeverOutput(int n);
    void SeverInput(int n);

    // Stream limits, set while parsing: the streams required and the most
    // taken (inputs stop at 4096, outputs at 2147483647).
    void SetInputs(unsigned required, unsigned most);
    void SetOutputs(unsigned required, unsigned most);
    // The defined streams, whether one is connected now, and how many
    // inputs and outputs are still connected.
    int InputCount() const;
    int OutputCount() const;
    bool IsInputConnected(int n) const;
    bool IsOutputConnected(int n) const;
    int GetOpenInputCount() const;
    int GetOpenOutputCount() const;
    // What the stall monitor and the dump show of a stage that waits outside
    // the record calls (its own queue, say): waiting to write or to read.
    enum { ACTIVE = 0, READ_PENDING = 2, WRITE_PENDING = 3 };
    void SetStatus(int status);

    // The stage's place and its operands: as received (upper-cased under a
    // CASEI group), as written, and the place in the text as written that
    // matches a position in the former.
    int GetPipeline() const;
    int GetStageNumber() const;
    const char* GetArguments() const;
    const std::string& GetArgumentText() const;
    const char* OriginalTextAt(const char* position) const;
    // Whether a CASEI group applies to the stage's records and operands.
    bool IsCaseInsensitive() const;
    const char* GetPipelineName(int pipeline) const;

    // Numbered messages (engine/msgno.h) with their inserts; an error raises
    // the command's return code to its number. Both return false, so that a
    // refusal reads `return Error(...)`.
    bool Error(int number, ...);
    bool Warning(int number, ...);
    bool MessageV(int number, bool error, va_list inserts);
    static void FormatSystemMessage(int error, std::string& out);

    // The longest record the run allows, and the stop test.
    size_t MaxRecordLength() const;
    bool IsStopping() const;
    // Stops the whole run after a failure (the return code becomes at least 3).
    void StopAll();
    // Stops the whole run as an interrupt does, for a reason from outside
    // it (the terminal hung up): the return code rises only while no target
    // has been replaced.
    void StopFromOutside();
    // Runs `replace` (a target's rename or removal) unless the run stops
    // first; a stop and a replacement never cross. False when stopping.
    bool ReplaceTarget(const std::function<bool()>& replace);
    // From the stage's worker before it starts fibers of its own: each of
    // them may then wait in a record call while another does.
    void UseSideFibers();
    // A stage waiting on something no record call reaches registers a waker;
    // the stop signals every registered one.
    void RegisterWaker(port::Waker* waker);
    void UnregisterWaker(port::Waker* waker);

    // The interactive trace: a request outside the streams (an exchange with
    // the process's standard streams or a parent), by kind and stream.
    enum { TRACE_PEEK = 0, TRACE_READ = 1, TRACE_WRITE = 3 };
    enum { TRACE_STDIN = -1, TRACE_STDOUT = -2, TRACE_STDERR = -3 };
    void Trace(int kind, int stream, long record, const std::string& text);
    bool IsTraceOn() const;
    void SetTraceOff();
    // Whether TRACE or MONITOR reached this command, for a child to inherit.
    bool IsTraceRequested() const;
    bool IsMonitorGiven() const;

    // The program's variables. Names are upper-cased before use; a call from
    // a stage's own thread is handed to the command's thread. "Not found":
    // GetRexxVariable 1; the item calls 2, and 3 for an index above the count.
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
    // A change to queue for the write-back after the run.
    CRexxEntry* NewRexxEntry();

    // Operand requests the cursor does not cover; each issues its message.
    bool NextWord(SWordArg* arg);
    bool GetIntegerText(SIntegerArg* arg);
    bool ConvertInteger(SIntegerArg* arg);
    bool GetChar(SStringArg* arg);
    bool HexcharsToString(SStringArg* arg);
    bool BincharsToString(SStringArg* arg);
    // The cutters of columns, words and fields; never fail.
    static void ExtractColumns(SExtractArg* arg);
    static void ExtractWords(SExtractArg* arg);
    static void ExtractFields(SExtractArg* arg);

    // Regular expressions, file names and wildcards; these issue their
    // messages. CompileRegex uses the grammar of the stage's pipeline, icase
    // unless caseSensitive.
    bool CompileRegex(CRegex* regex, const std::string& expression, bool caseSensitive);
    bool GetFilename(const char** position, std::string* out, bool checkProgram);
    bool CheckQuotes(const char** position);
    // '*' any run, '?' any one character; the whole text, case-sensitive.
    static bool WildcardMatch(const std::string& pattern, const std::string& text);

    // For the stages that run a child pipe: the install root (ends with
    // "/"), this process's id, whether this command runs in a Nestflow
    // child, the name of the stop event a child process opens, and the child
    // a Nestflow stage runs, for the stop (0 for none).
    const std::string& GetInstallRoot() const;
    int GetPid() const;
    bool IsNestflowChild() const;
    static void FormatStopLockName(std::string& out, int pid);
    void SetNestflowChildPid(int pid);
    // The file a REXX program name stands for, as the program check opens
    // it; and the settings file of this command, handed on to a child pipe.
    std::string RexxProgramPath(const std::string& name) const;
    void PassSettingsFile(port::ProcessOptions& child) const;

private:
    // Only the engine's record of a stage is one.
    friend class CStage;
    CStageServices() = default;
    ~CStageServices() = default;
};
