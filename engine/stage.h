#pragma once
// One stage of a pipeline as the engine sees it, and the two ends of a
// connection between stages.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/stabletable.h"
#include "port/dynlib.h"
#include "port/event.h"
#include "port/fence.h"
#include "port/waiter.h"

class CStageManager;
class CStage;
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
    int GetState() const { return m_nState.load(std::memory_order_seq_cst); }
    void SetState(int state) { m_nState.store(state, std::memory_order_seq_cst); }
    bool IsConnected() const { return GetState() == CONNECTED; }
    bool IsDisconnected() const { return GetState() != CONNECTED; }
    // Severs a connected stream; true for the one caller that did it. The
    // caller then wakes the partner stage, which looks at the state again.
    bool Sever();
    // Records offered on an output, records taken on an input.
    virtual long GetRecordCount() const = 0;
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
};

// A connection carries one record at a time. The writer's end numbers its
// offers; the reader's end counts the offers it has taken and released. Each
// end's counters are written by its own stage only, on cache lines that the
// partner only reads, so a record crosses in a few line transfers and no
// stage ever contends for a line its partner is writing.
//
// The writer gives up an offer (Withdraw) only when the connection ends
// while the record is on offer; a reader that claims the offer for its copy
// (Claim) and a writer that withdraws it see each other, so the writer never
// returns while the reader still copies from its memory.

// The reader's end. Its event name, after the writer's output, is kept for
// the trace and the dump.
class CInStream : public CStream {
public:
    explicit CInStream(int number) : CStream(number) {}
    ~CInStream() override;
    void Connect(int pipeline, int stage, int stream) override;
    const std::string& GetEventName() const { return m_sEventName; }

    // The writer's end and its stage, once the run has bound the connection.
    COutStream* GetWriter() const { return m_pWriter.load(std::memory_order_acquire); }
    CStage* GetWriterStage() const { return m_pWriterStage.load(std::memory_order_acquire); }
    void SetWriter(COutStream* writer, CStage* stage)
    {
        m_pWriterStage.store(stage, std::memory_order_release);
        m_pWriter.store(writer, std::memory_order_release);
    }

    long GetRecordCount() const override { return static_cast<long>(GetTaken()); }
    uint64_t GetTaken() const { return m_nTaken.load(std::memory_order_acquire); }
    uint64_t GetReleased() const { return m_nReleased.load(std::memory_order_seq_cst); }
    // Whether `writer` has an offer this input has not taken yet.
    inline bool HasOffer(const COutStream& writer) const;
    // Claims offer `offer` for the copy; false when the writer has withdrawn it.
    inline bool Claim(const COutStream& writer, uint64_t offer);
    uint64_t GetClaimed() const { return m_nClaimed.load(std::memory_order_seq_cst); }
    // The copy is made: the record count goes up by one.
    void MarkTaken(uint64_t offer) { m_nTaken.store(offer, std::memory_order_release); }
    // The writer may go on: every record taken is released.
    void Release() { m_nReleased.store(m_nTaken.load(std::memory_order_relaxed), std::memory_order_release); }

private:
    // The release, which the waiting writer watches, has a line to itself:
    // the reader's other writes for a record do not disturb the watch.
    alignas(64) std::atomic<uint64_t> m_nReleased{0};
    alignas(64) std::atomic<uint64_t> m_nTaken{0};
    std::atomic<uint64_t> m_nClaimed{0};
    alignas(64) std::atomic<COutStream*> m_pWriter{nullptr};
    std::atomic<CStage*> m_pWriterStage{nullptr};
    std::string m_sEventName;
};

// The writer's end: the number of the latest offer and its record (a short
// one copied into the offer, a longer one left in the writer's memory). Its
// event name, after the reader's input, is kept for the trace and the dump.
class COutStream : public CStream {
public:
    explicit COutStream(int number) : CStream(number) {}
    ~COutStream() override;
    void Connect(int pipeline, int stage, int stream) override;
    const std::string& GetEventName() const { return m_sEventName; }

    // The reader's end and its stage, once the run has bound the connection.
    CInStream* GetReader() const { return m_pReader.load(std::memory_order_acquire); }
    CStage* GetReaderStage() const { return m_pReaderStage.load(std::memory_order_acquire); }
    void SetReader(CInStream* reader, CStage* stage)
    {
        m_pReaderStage.store(stage, std::memory_order_release);
        m_pReader.store(reader, std::memory_order_release);
    }

    long GetRecordCount() const override { return static_cast<long>(GetOffers()); }
    uint64_t GetOffers() const { return m_nOffers.load(std::memory_order_seq_cst); }
    uint64_t GetWithdrawn() const { return m_nWithdrawn.load(std::memory_order_seq_cst); }
    // The record of the next offer and its place in the order of the
    // reader's offers; Publish then makes the offer and returns its number.
    void SetRecord(const std::string* record, uint32_t stamp)
    {
        const char* data = record->data();
        const size_t size = record->size();
        // A short record travels in the offer's own lines, which the reader
        // fetches anyway, instead of a line of the writer's buffer.
        if (size <= sizeof m_aInline) {
            std::memcpy(m_aInline, data, size);
            data = m_aInline;
        }
        m_pData.store(data, std::memory_order_relaxed);
        m_nSize.store(size, std::memory_order_relaxed);
        m_nStamp.store(stamp, std::memory_order_relaxed);
    }
    uint64_t Publish()
    {
        const uint64_t offer = m_nOffers.load(std::memory_order_relaxed) + 1;
        m_nOffers.store(offer, std::memory_order_release);
        return offer;
    }
    // The record on offer; read it only while holding a claim on the offer.
    std::string_view GetRecord() const
    {
        return {m_pData.load(std::memory_order_relaxed), m_nSize.load(std::memory_order_relaxed)};
    }
    uint32_t GetOfferStamp() const { return m_nStamp.load(std::memory_order_relaxed); }
    // Whether this offer came before `other`'s (stamps wrap).
    bool OfferedBefore(const COutStream& other) const
    {
        return static_cast<int32_t>(GetOfferStamp() - other.GetOfferStamp()) < 0;
    }
    // Gives up offer `offer` on a connection that has ended, waiting for a
    // copy in progress at `reader` to end first.
    void Withdraw(const CInStream& reader, uint64_t offer);

private:
    // Two lines: the offer, then the rest of the room for a short record.
    static constexpr size_t kOfferHead = 2 * sizeof(uint64_t) + sizeof(const char*) + sizeof(size_t) +
                                         sizeof(uint32_t);
    alignas(64) std::atomic<uint64_t> m_nOffers{0};
    std::atomic<uint64_t> m_nWithdrawn{0};
    std::atomic<const char*> m_pData{nullptr};
    std::atomic<size_t> m_nSize{0};
    std::atomic<uint32_t> m_nStamp{0};
    char m_aInline[128 - kOfferHead];
    alignas(64) std::atomic<CInStream*> m_pReader{nullptr};
    std::atomic<CStage*> m_pReaderStage{nullptr};
    std::string m_sEventName;
};

inline bool CInStream::HasOffer(const COutStream& writer) const
{
    return writer.GetOffers() != m_nTaken.load(std::memory_order_relaxed);
}

inline bool CInStream::Claim(const COutStream& writer, uint64_t offer)
{
    m_nClaimed.store(offer, std::memory_order_relaxed);
    port::StoreLoadFence();
    if (writer.GetWithdrawn() != offer)
        return true;
    // Both saw each other: the writer waits until the claim is given up.
    m_nClaimed.store(0, std::memory_order_seq_cst);
    return false;
}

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

    // Offer and take. OfferRecord runs on the writer: it sets the record
    // of the next offer on its output `out` towards the reader's input `in`
    // (the offer itself is made by COutStream::Publish). GetOfferedRecord
    // runs on the reader for the writer's output n: it claims the offer,
    // copies the record (or `reader`'s input-group part of it) into `copy`
    // and counts it taken; false when there is nothing to take.
    bool OfferRecord(CInStream* in, COutStream* out, const std::string* record);
    bool GetOfferedRecord(CStage* reader, int n, std::string* copy);

    const char* GetArguments() const { return m_sArguments.c_str(); }
    const std::string& GetArgumentText() const { return m_sArguments; }
    void UpperCaseArguments();
    int GetPipeline() const { return m_nPipeline; }
    int GetStageNumber() const { return m_nStage; }
    int GetPluginIndex() const { return m_nPluginIndex; }
    const std::string& GetType() const { return m_sType; }

    // The library the worker loaded; it lives until every worker has ended.
    port::DynamicLibrary& GetLibrary() { return m_Library; }
    // Whether the stage got a worker (a fiber) of its own.
    bool HasWorker() const { return m_bWorkerMade; }
    void SetWorkerMade() { m_bWorkerMade = true; }

    // The start barrier: the init event (the stage has parsed its operands
    // or ended) and the receipt event (every stage may go). The names are
    // kept for the trace, the dump and the tests.
    port::Event& GetInitLock() { return m_InitLock; }
    port::Event& GetReceiptLock() { return m_ReceiptLock; }
    const std::string& GetInitLockName() const { return m_sInitLockName; }
    const std::string& GetReceiptLockName() const { return m_sReceiptLockName; }
    void CreateLockEvents();

    // The fiber or thread of the stage waiting in a record call, while it
    // waits: the partner that ends the wait (an offer, a release, a severed
    // connection, the stop step) wakes it, and it looks again.
    // The waiter fences (port/fence.h) after it, and Wake before it looks.
    // Released: the partner may be another thread, and the waiter new.
    void SetWaiter(port::Waiter* waiter) { m_pWaiter.store(waiter, std::memory_order_release); }
    void Wake()
    {
        port::StoreLoadFence();
        if (port::Waiter* waiter = m_pWaiter.load(std::memory_order_seq_cst))
            waiter->Unpark();
    }
    // The order of the offers made to this stage's inputs: the any-input
    // calls take the earliest. Only the writers move it.
    uint32_t NextOfferStamp() { return m_nOfferClock.fetch_add(1, std::memory_order_relaxed); }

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
    const std::string* ApplyInputGroup(std::string_view record) { return m_GroupView(record); }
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
    CStableTable<CInStream> m_Inputs;
    CStableTable<COutStream> m_Outputs;
    int m_nMaxInputs = 4096;
    int m_nMaxOutputs = 2147483647;
    int m_nRequiredInputs = 0;
    int m_nRequiredOutputs = 0;
    // Each on a line of its own: the partners touch them for every record.
    alignas(64) std::atomic<port::Waiter*> m_pWaiter{nullptr};
    alignas(64) std::atomic<uint32_t> m_nOfferClock{0};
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
    std::function<const std::string*(std::string_view)> m_GroupView;
    std::string m_sGroupOriginal;
    std::atomic<bool> m_bRunning{false};
    bool m_bTraced;
    // ---- Input groups and the operand text as written (engine/stagegroup.cpp) ----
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
    const std::string* CutInputGroup(std::string_view record);
    std::unique_ptr<SInputGroup> m_pInputGroup;
    std::string m_sOriginalArguments;
    bool m_bOriginalKept = false;
    bool m_bWorkerMade = false;
};
