#pragma once
// One stage of a pipeline as the engine sees it, and the two ends of a
// connection between stages.
#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/stabletable.h"
#include "port/dynlib.h"
#include "port/event.h"
#include "port/thread.h"

class CStageManager;
class CInStream;
class COutStream;
struct SInputGroup;  // engine/operands.h

class CStream {
public:
    enum { SEVERED = 0, NEVER_CONNECTED = 1, CONNECTED = 2 };

    explicit CStream(int number) : m_nNumber(number) {}
    virtual ~CStream();
    virtual void Connect(int pipeline, int stage, int stream) = 0;

    int GetNumber() const { return m_nNumber; }
    int GetState() const { return m_nState.load(std::memory_order_acquire); }
    void SetState(int state) { m_nState.store(state, std::memory_order_release); }
    bool IsConnected() const { return GetState() == CONNECTED; }
    bool IsDisconnected() const { return GetState() != CONNECTED; }
    // Severs a connected stream; true for the one caller that did it.
    bool Sever();
    long GetRecordCount() const { return m_nRecordCount.load(std::memory_order_acquire); }
    // Only the stream's own stage counts, so no read-modify-write is needed.
    void CountRecord()
    {
        m_nRecordCount.store(m_nRecordCount.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }
    int GetPartnerPipeline() const { return m_nPartnerPipeline.load(std::memory_order_relaxed); }
    int GetPartnerStage() const { return m_nPartnerStage.load(std::memory_order_relaxed); }
    int GetPartnerStream() const { return m_nPartnerStream.load(std::memory_order_relaxed); }

protected:
    void SetPartner(int pipeline, int stage, int stream);

private:
    std::atomic<int> m_nState{NEVER_CONNECTED};
    int m_nNumber;
    std::atomic<int> m_nPartnerPipeline{-1};
    std::atomic<int> m_nPartnerStage{-1};
    std::atomic<int> m_nPartnerStream{-1};
    std::atomic<long> m_nRecordCount{0};
};

// The reader's end. It owns the write event, named after the writer's
// output: the reader sets it when it has taken or releases a record, and
// the writer waits on it.
class CInStream : public virtual CStream {
public:
    explicit CInStream(int number) : CStream(number) {}
    ~CInStream() override;
    void Connect(int pipeline, int stage, int stream) override;
    const std::string& GetEventName() const { return m_sEventName; }
    port::Event& GetWriteEvent() { return m_WriteEvent; }

    // The writer's end, once the run has bound the connection.
    COutStream* GetWriter() const { return m_pWriter.load(std::memory_order_acquire); }
    void SetWriter(COutStream* writer) { m_pWriter.store(writer, std::memory_order_release); }

    // Order of the offers on the reader's inputs: the any-input calls take
    // the earliest.
    uint32_t GetOfferStamp() const { return m_nOfferStamp.load(std::memory_order_relaxed); }
    void SetOfferStamp(uint32_t stamp) { m_nOfferStamp.store(stamp, std::memory_order_relaxed); }
    // Whether this input was offered its record before `other` (stamps wrap).
    bool OfferedBefore(const CInStream& other) const
    {
        return static_cast<int32_t>(GetOfferStamp() - other.GetOfferStamp()) < 0;
    }

private:
    // The release event and the offer stamp, which both sides touch for
    // every record, share one cache line of their own.
    alignas(64) port::Event m_WriteEvent;
    std::atomic<uint32_t> m_nOfferStamp{0};
    alignas(64) std::atomic<COutStream*> m_pWriter{nullptr};
    std::string m_sEventName;
};

// The writer's end. It owns the read event, named after the reader's input:
// the writer sets it when a record is on offer, and the reader waits on it.
// It also holds the record on offer, which points into the writer's memory.
class COutStream : public virtual CStream {
public:
    explicit COutStream(int number) : CStream(number) {}
    ~COutStream() override;
    void Connect(int pipeline, int stage, int stream) override;
    const std::string& GetEventName() const { return m_sEventName; }
    port::Event& GetReadEvent() { return m_ReadEvent; }

    // The reader's end, once the run has bound the connection.
    CInStream* GetReader() const { return m_pReader.load(std::memory_order_acquire); }
    void SetReader(CInStream* reader) { m_pReader.store(reader, std::memory_order_release); }

    // The record on offer; null when none.
    const std::string* GetRecord() const;
    void SetRecord(const std::string* record) { m_pRecord.store(record, std::memory_order_release); }
    // The reader claims the record on offer for its copy; null when nothing
    // is on offer (the writer has withdrawn it). EndTake ends the claim.
    const std::string* BeginTake();
    void EndTake();
    // The writer withdraws its record before its Output call returns,
    // waiting for a reader's copy in progress to end.
    void Withdraw();

private:
    // The offer and its event share one cache line, away from the rest:
    // both sides touch them for every record.
    alignas(64) std::atomic<const std::string*> m_pRecord{nullptr};
    port::Event m_ReadEvent;
    alignas(64) std::atomic<CInStream*> m_pReader{nullptr};
    std::string m_sEventName;
};

class CStage {
public:
    enum { ACTIVE = 0, COMPLETE = 1, READ_PENDING = 2, WRITE_PENDING = 3 };
    enum : int { ANY_INPUT = 2147483647 };

    CStage(CStageManager* manager, int pipeline, int stage, int pluginIndex, const std::string& type,
           bool trace, const std::string& arguments);
    virtual ~CStage();
    CStage(const CStage&) = delete;
    CStage& operator=(const CStage&) = delete;

    // Streams. The tables never move an element, so a stream's address stays
    // valid while other threads append to them.
    int AddInputStream();
    int AddOutputStream();
    int AddConnectedInputStream(int pipeline, int stage, int stream);
    int AddConnectedOutputStream(int pipeline, int stage, int stream);
    int ConnectInput(int n, int pipeline, int stage, int stream);
    int ConnectOutput(int n, int pipeline, int stage, int stream);
    int SeverInput(int n);
    int SeverOutput(int n);
    CInStream* GetInStream(int n) const;
    COutStream* GetOutStream(int n) const;
    int GetInputStreamCount() const { return static_cast<int>(m_Inputs.Size()); }
    int GetOutputStreamCount() const { return static_cast<int>(m_Outputs.Size()); }
    int GetOpenInputCount() const { return m_nOpenInputs.load(); }
    int GetOpenOutputCount() const { return m_nOpenOutputs.load(); }

    void SetMaxInputStreams(unsigned n);
    void SetRequiredInputStreams(unsigned n) { m_nRequiredInputs = static_cast<int>(n); }
    void SetMaxOutputStreams(unsigned n);
    void SetRequiredOutputStreams(unsigned n) { m_nRequiredOutputs = static_cast<int>(n); }
    int GetMaxInputStreams() const { return m_nMaxInputs; }
    int GetRequiredInputStreams() const { return m_nRequiredInputs; }
    int GetMaxOutputStreams() const { return m_nMaxOutputs; }
    int GetRequiredOutputStreams() const { return m_nRequiredOutputs; }

    // Offer and take: OfferRecord runs on the writer for its output `out`
    // towards the reader's input `in`; GetOfferedRecord runs on the writer
    // for its output n and claims the record for `reader` (end the claim
    // with COutStream::EndTake once the copy is made).
    bool OfferRecord(CInStream* in, COutStream* out, const std::string* record);
    const std::string* GetOfferedRecord(CStage* reader, int n);

    const char* GetArguments() const { return m_sArguments.c_str(); }
    const std::string& GetArgumentText() const { return m_sArguments; }
    void UpperCaseArguments();
    int GetPipeline() const { return m_nPipeline; }
    int GetStageNumber() const { return m_nStage; }
    int GetPluginIndex() const { return m_nPluginIndex; }
    const std::string& GetType() const { return m_sType; }

    // The worker thread and the library it loaded; both live until the run
    // has joined every worker.
    port::Thread& GetThread() { return m_Thread; }
    port::DynamicLibrary& GetLibrary() { return m_Library; }

    // The start barrier: the init event (the stage has parsed its operands
    // or ended), the receipt event (every stage may go), and the end event
    // (the worker has finished with the stage). The names are kept for the
    // trace, the dump and the tests.
    port::Event& GetInitLock() { return m_InitLock; }
    port::Event& GetReceiptLock() { return m_ReceiptLock; }
    port::Event& GetEndLock() { return m_EndLock; }
    const std::string& GetInitLockName() const { return m_sInitLockName; }
    const std::string& GetReceiptLockName() const { return m_sReceiptLockName; }
    void CreateLockEvents();

    // Every read event of this stage's inputs bumps this counter, so the
    // any-input calls wait on it once for all inputs.
    port::EventCounter& GetReadCounter() { return m_ReadCounter; }

    int GetReadCount() const { return m_nReadCount.load(std::memory_order_relaxed); }
    int GetWriteCount() const { return m_nWriteCount.load(std::memory_order_relaxed); }
    void SetCurrentInput(int n);
    void SetCurrentOutput(int n);
    int GetCurrentInput() const { return m_nCurrentInput.load(std::memory_order_relaxed); }
    int GetCurrentOutput() const { return m_nCurrentOutput.load(std::memory_order_relaxed); }
    int GetStatus() const { return m_nStatus.load(std::memory_order_relaxed); }
    void SetStatus(int status) { m_nStatus.store(status, std::memory_order_relaxed); }
    time_t GetStartTime() const { return m_StartTime; }
    time_t GetEndTime() const { return m_EndTime.load(); }
    void SetEndTime(time_t t) { m_EndTime.store(t); }

    // Input groups (CASEI, ZONE): the reader sees its group's part of each
    // record it takes, and a writer with a group passes on the whole
    // original record it read. Nothing sets a group yet.
    bool IsInputGroupActive() const { return m_bInputGroupActive.load(std::memory_order_relaxed); }
    const std::string* ApplyInputGroup(const std::string& record) { return m_GroupView(record); }
    const std::string& GetGroupOriginal() const { return m_sGroupOriginal; }

    bool IsRunning() const { return m_bRunning.load(); }
    void SetRunning() { m_bRunning.store(true); }
    bool IsTraced() const { return m_bTraced; }

private:
    CStageManager* m_pManager;
    int m_nPipeline;
    int m_nStage;
    int m_nPluginIndex;
    std::string m_sType;
    std::string m_sArguments;
    port::DynamicLibrary m_Library;
    port::Event m_InitLock;
    std::string m_sInitLockName;
    port::Event m_ReceiptLock;
    std::string m_sReceiptLockName;
    port::Event m_EndLock;
    CStableTable<CInStream> m_Inputs;
    CStableTable<COutStream> m_Outputs;
    int m_nMaxInputs = 4096;
    int m_nMaxOutputs = 2147483647;
    int m_nRequiredInputs = 0;
    int m_nRequiredOutputs = 0;
    // Bumped by the writers, apart from the fields the stage itself moves.
    alignas(64) port::EventCounter m_ReadCounter;
    alignas(64) std::atomic<int> m_nReadCount{0};
    std::atomic<int> m_nWriteCount{0};
    std::atomic<int> m_nCurrentInput{-1};
    std::atomic<int> m_nCurrentOutput{-1};
    std::atomic<int> m_nStatus{ACTIVE};
    alignas(64) time_t m_StartTime;
    std::atomic<time_t> m_EndTime{0};
    std::atomic<int> m_nOpenInputs{0};
    std::atomic<int> m_nOpenOutputs{0};
    std::atomic<bool> m_bInputGroupActive{false};
    std::function<const std::string*(const std::string&)> m_GroupView;
    std::string m_sGroupOriginal;
    std::atomic<bool> m_bRunning{false};
    bool m_bTraced;
    // ---- Input groups and the operand text as written (engine/stagegroup.cpp) ----
    // Kept before m_Thread, which stays last.
public:
    // A copy of the group; ApplyInputGroup then cuts its part.
    void SetInputGroup(const SInputGroup& group);
    // Without a group set, activating one sets the whole-record group.
    void SetInputGroupActive(bool active);
    bool IsCaseInsensitive() const;
    const SInputGroup* GetInputGroup() const { return m_pInputGroup.get(); }
    // A CASEI group upper-cases the operand text in place; what must not be
    // upper-cased (a regular expression, compiled with icase instead) is
    // read again from the text as written. Keep it before upper-casing.
    void KeepOriginalArguments();
    // The place in the text as written that matches `position` in
    // GetArguments(); any other pointer is returned as it is.
    const char* OriginalTextAt(const char* position) const;

private:
    const std::string* CutInputGroup(const std::string& record);
    std::unique_ptr<SInputGroup> m_pInputGroup;
    std::string m_sOriginalArguments;
    bool m_bOriginalKept = false;
    // Last, so that it is joined before anything it may touch goes.
    port::Thread m_Thread;
};
