// The stage-facing services: each forwards to the stage's manager or to the
// engine's record of the stage, which is the services object itself.
#include "engine/stageservices.h"

#include "engine/stage.h"
#include "engine/stagemanager.h"

namespace {

CStage* Self(CStageServices* services)
{
    return CStage::Of(services);
}

const CStage* Self(const CStageServices* services)
{
    return CStage::Of(const_cast<CStageServices*>(services));
}

CStageManager& Manager(const CStageServices* services)
{
    return *Self(services)->GetManager();
}

// The services' numbers are the engine's own.
constexpr bool Same(int services, int engine)
{
    return services == engine;
}
static_assert(Same(CStageServices::ACTIVE, CStage::ACTIVE) && Same(CStageServices::READ_PENDING, CStage::READ_PENDING) &&
              Same(CStageServices::WRITE_PENDING, CStage::WRITE_PENDING));
static_assert(Same(CStageServices::TRACE_PEEK, CStageManager::TRACE_PEEK) &&
              Same(CStageServices::TRACE_READ, CStageManager::TRACE_READ) &&
              Same(CStageServices::TRACE_WRITE, CStageManager::TRACE_WRITE));
static_assert(Same(CStageServices::TRACE_STDIN, CStageManager::TRACE_STDIN) &&
              Same(CStageServices::TRACE_STDOUT, CStageManager::TRACE_STDOUT) &&
              Same(CStageServices::TRACE_STDERR, CStageManager::TRACE_STDERR));

}  // namespace

CStageServices* CStageServices::Of(const SStageHandle* handle, CProcess* process)
{
    CStageManager* manager = handle->GetStageManager();
    CStage* stage = manager != nullptr ? manager->GetStage(handle->GetPipeline(), handle->GetStage()) : nullptr;
    if (stage == nullptr)
        return nullptr;
    stage->SetProcess(process);
    return stage->Services();
}

bool CStageServices::InitHandshake(SStageHandle* handle)
{
    return handle->GetStageManager()->InitHandshake(handle);
}

// The record calls (ReadTo, PeekTo, Output, Release, ReadAny and PeekAny)
// are the hand-off itself (engine/handoff.cpp).

bool CStageServices::IsOutputPartnerWaiting(int n)
{
    return Manager(this).IsOutputPartnerWaiting(Self(this)->GetProcess(), n);
}

bool CStageServices::IsInputPartnerWaiting(int n)
{
    return Manager(this).IsInputPartnerWaiting(Self(this)->GetProcess(), n);
}

void CStageServices::SeverOutput(int n)
{
    Manager(this).SeverOutput(Self(this)->GetProcess(), n);
}

void CStageServices::SeverInput(int n)
{
    Manager(this).SeverInput(Self(this)->GetProcess(), n);
}

// Streams.
void CStageServices::SetInputs(unsigned required, unsigned most)
{
    Self(this)->SetRequiredInputStreams(required);
    Self(this)->SetMaxInputStreams(most > 2147483647u ? 2147483647u : most);
}

void CStageServices::SetOutputs(unsigned required, unsigned most)
{
    Self(this)->SetRequiredOutputStreams(required);
    Self(this)->SetMaxOutputStreams(most > 2147483647u ? 2147483647u : most);
}

int CStageServices::InputCount() const
{
    return Self(this)->GetInputStreamCount();
}

int CStageServices::OutputCount() const
{
    return Self(this)->GetOutputStreamCount();
}

bool CStageServices::IsInputConnected(int n) const
{
    const CInStream* in = Self(this)->GetInStream(n);
    return in != nullptr && in->IsConnected();
}

bool CStageServices::IsOutputConnected(int n) const
{
    const COutStream* out = Self(this)->GetOutStream(n);
    return out != nullptr && out->IsConnected();
}

int CStageServices::GetOpenInputCount() const
{
    return Self(this)->GetOpenInputCount();
}

int CStageServices::GetOpenOutputCount() const
{
    return Self(this)->GetOpenOutputCount();
}

void CStageServices::SetStatus(int status)
{
    Self(this)->SetStatus(status);
}

// The stage's place and operands.
int CStageServices::GetPipeline() const
{
    return Self(this)->GetPipeline();
}

int CStageServices::GetStageNumber() const
{
    return Self(this)->GetStageNumber();
}

const char* CStageServices::GetArguments() const
{
    return Self(this)->GetArguments();
}

const std::string& CStageServices::GetArgumentText() const
{
    return Self(this)->GetArgumentText();
}

const char* CStageServices::OriginalTextAt(const char* position) const
{
    return Self(this)->OriginalTextAt(position);
}

bool CStageServices::IsCaseInsensitive() const
{
    return Self(this)->IsCaseInsensitive();
}

const char* CStageServices::GetPipelineName(int pipeline) const
{
    return Manager(this).GetPipelineName(pipeline);
}

// Messages.
bool CStageServices::Error(int number, ...)
{
    va_list inserts;
    va_start(inserts, number);
    MessageV(number, true, inserts);
    va_end(inserts);
    return false;
}

bool CStageServices::Warning(int number, ...)
{
    va_list inserts;
    va_start(inserts, number);
    MessageV(number, false, inserts);
    va_end(inserts);
    return false;
}

bool CStageServices::MessageV(int number, bool error, va_list inserts)
{
    Manager(this).StageMessageForV(Self(this), number, error ? MSG_ERROR : MSG_WARNING, inserts);
    return false;
}

void CStageServices::FormatSystemMessage(int error, std::string& out)
{
    CStageManager::FormatSystemMessage(error, out);
}

// The run.
size_t CStageServices::MaxRecordLength() const
{
    return Manager(this).GetMaxRecordLength() - 1;
}

bool CStageServices::IsStopping() const
{
    return Manager(this).IsStopping();
}

void CStageServices::StopAll()
{
    Manager(this).StopAll(CStageManager::STOP_FAILURE);
}

void CStageServices::StopFromOutside()
{
    Manager(this).StopAll(CStageManager::STOP_REQUEST);
}

bool CStageServices::ReplaceTarget(const std::function<bool()>& replace)
{
    return Manager(this).ReplaceTarget(replace);
}

void CStageServices::UseSideFibers()
{
    Self(this)->SetSideFibers();
}

void CStageServices::RegisterWaker(port::Waker* waker)
{
    Manager(this).RegisterWaker(waker);
}

void CStageServices::UnregisterWaker(port::Waker* waker)
{
    Manager(this).UnregisterWaker(waker);
}

// The trace.
void CStageServices::Trace(int kind, int stream, long record, const std::string& text)
{
    Manager(this).TraceFor(Self(this), kind, stream, record, text);
}

bool CStageServices::IsTraceOn() const
{
    return Manager(this).IsTraceOn();
}

void CStageServices::SetTraceOff()
{
    Manager(this).SetTrace(false);
}

bool CStageServices::IsTraceRequested() const
{
    return Manager(this).IsTraceRequested();
}

bool CStageServices::IsMonitorGiven() const
{
    return Manager(this).IsMonitorGiven();
}

// The program's variables.
int CStageServices::GetRexxVariable(const std::string& name, std::string* out)
{
    return Manager(this).GetRexxVariable(name, out);
}

int CStageServices::GetStemCount(const std::string& name)
{
    return Manager(this).GetStemCount(name);
}

int CStageServices::GetStemItem(const std::string& name, int n, std::string* out)
{
    return Manager(this).GetStemItem(name, n, out);
}

bool CStageServices::GetStemList(const std::string& name, std::vector<std::string>* list)
{
    return Manager(this).GetStemList(name, list);
}

bool CStageServices::IsStemVariable(const std::string& name)
{
    return Manager(this).IsStemVariable(name);
}

int CStageServices::GetArraySize(const std::string& name)
{
    return Manager(this).GetArraySize(name);
}

int CStageServices::GetArrayItem(const std::string& name, int n, std::string* out)
{
    return Manager(this).GetArrayItem(name, n, out);
}

bool CStageServices::GetArrayList(const std::string& name, std::vector<std::string>* list)
{
    return Manager(this).GetArrayList(name, list);
}

bool CStageServices::IsArrayVariable(const std::string& name)
{
    return Manager(this).IsArrayVariable(name);
}

bool CStageServices::IsValidRexxName(const std::string& name, int mode)
{
    return CStageManager::IsValidRexxName(name, mode);
}

CRexxEntry* CStageServices::NewRexxEntry()
{
    return Manager(this).NewRexxEntry();
}

// Operands.
bool CStageServices::NextWord(SWordArg* arg)
{
    return Manager(this).NextWord(arg);
}

bool CStageServices::GetIntegerText(SIntegerArg* arg)
{
    return Manager(this).GetIntegerText(arg);
}

bool CStageServices::ConvertInteger(SIntegerArg* arg)
{
    return Manager(this).ConvertInteger(arg);
}

bool CStageServices::GetChar(SStringArg* arg)
{
    return Manager(this).GetChar(arg);
}

bool CStageServices::HexcharsToString(SStringArg* arg)
{
    return Manager(this).HexcharsToString(arg);
}

bool CStageServices::BincharsToString(SStringArg* arg)
{
    return Manager(this).BincharsToString(arg);
}

void CStageServices::ExtractColumns(SExtractArg* arg)
{
    CStageManager::ExtractColumns(arg);
}

void CStageServices::ExtractWords(SExtractArg* arg)
{
    CStageManager::ExtractWords(arg);
}

void CStageServices::ExtractFields(SExtractArg* arg)
{
    CStageManager::ExtractFields(arg);
}

// Regular expressions, file names and wildcards.
bool CStageServices::CompileRegex(CRegex* regex, const std::string& expression, bool caseSensitive)
{
    return Manager(this).CompileRegex(Self(this)->GetProcess(), regex, expression, caseSensitive);
}

bool CStageServices::GetFilename(const char** position, std::string* out, bool checkProgram)
{
    return Manager(this).GetFilename(Self(this)->GetProcess(), position, out, checkProgram);
}

bool CStageServices::CheckQuotes(const char** position)
{
    return Manager(this).CheckQuotes(Self(this)->GetProcess(), position);
}

bool CStageServices::WildcardMatch(const std::string& pattern, const std::string& text)
{
    return CStageManager::WildcardMatch(pattern, text);
}

// Child pipes.
const std::string& CStageServices::GetInstallRoot() const
{
    return Manager(this).GetInstallRoot();
}

int CStageServices::GetPid() const
{
    return Manager(this).GetPid();
}

bool CStageServices::IsNestflowChild() const
{
    return Manager(this).IsNestflowChild();
}

void CStageServices::FormatStopLockName(std::string& out, int pid)
{
    CStageManager::FormatStopLockName(out, pid);
}

void CStageServices::SetNestflowChildPid(int pid)
{
    Self(this)->SetNestflowChildPid(pid);
}

std::string CStageServices::RexxProgramPath(const std::string& name) const
{
    return Manager(this).RexxProgramPath(name);
}

void CStageServices::PassSettingsFile(port::ProcessOptions& child) const
{
    Manager(this).PassSettingsFile(child);
}
