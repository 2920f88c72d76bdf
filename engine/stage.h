#pragma once
// One stage of a pipeline as the engine sees it, and the two ends of a
// connection between stages.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/stabletable.h"
#include "engine/stageservices.h"
#include "port/dynlib.h"
#include "port/event.h"
#include "port/fence.h"
#include "port/waiter.h"

class CProcess;
class CStageManager;
class CStage;
class CInStream;
class COutStream;
class CConnection;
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
    // Severs a connected stream (and ends its connection); true for the one
    // caller that did it. The caller then wakes the partner stage, which
    // looks at the state again.
    bool Sever();
    // The connection (engine/connection.h), once the run has bound it; both
    // ends share it.
    CConnection* GetConnection() const { return m_pConnection.load(std::memory_order_seq_cst); }
    void SetConnection(CConnection* connection) { m_pConnection.store(connection, std::memory_order_seq_cst); }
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
    std::atomic<CConnection*> m_pConnection{nullptr};
    std::atomic<int> m_nPartnerPipeline{-1};
    std::atomic<int> m_nPartnerStage{-1};
    std::atomic<int> m_nPartnerStream{-1};
};

// The reader's end of a connection.
class CInStream : public CStream {
public:
    explicit CInStream(int number) : CStream(number) {}
    ~CInStream() override;
    void Connect(int pipeline, int stage, int stream) override;

    long GetRecordCount() const override;
};

// The writer's end, which owns the connection.
class COutStream : public CStream {
public:
    explicit COutStream(int number);
    ~COutStream() override;
    void Connect(int pipeline, int stage, int stream) override;

    // Binds this output to the reader's input `in`: both ends then share
    // one connection. Once per run, before any record moves.
    void Bind(CStage* writer, CStage* reader, CInStream* in);
    long GetRecordCount() const override;

private:
    std::unique_ptr<CConnection> m_pOwned;
};

// The stage's services (engine/stageservices.h) are this record seen from
// the stage: the plug-in holds the one, the engine the other.
class CStage : private CStageServices {
public:
    enum { ACTIVE = 0, COMPLETE = 1, READ_PENDING = 2, WRITE_PENDING = 3 };
    enum : int { ANY_INPUT = 2147483647 };

    CStage(CStageManager* manager, int pipeline, int stage, int pluginIndex, const std::string& type, bool trace,
           const std::string& arguments);
    virtual ~CStage();
    CStage(const CStage&) = delete;
    CStage& operator=(const CStage&) = delete;

    CStageServices* Services() { return this; }
    static CStage* Of(CStageServices* services) { return static_cast<CStage*>(services); }
    CStageManager* GetManager() const { return m_pManager; }
    // The plug-in's object of the stage, once it is built.
    void SetProcess(CProcess* process) { m_pProcess = process; }
    CProcess* GetProcess() const { return m_pProcess; }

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
    CInStream* GetInStream(int n) const { return n < 0 ? nullptr : m_Inputs.At(static_cast<size_t>(n)); }
    COutStream* GetOutStream(int n) const { return n < 0 ? nullptr : m_Outputs.At(static_cast<size_t>(n)); }
    // The connections of the first streams at hand, for the record calls:
    // null where there is none (yet), or for a later stream.
    static constexpr int kNearStreams = 2;  // with the waiter and the record calls' state, one line
    CConnection* GetNearInput(int n) const
    {
        return static_cast<unsigned>(n) < kNearStreams ? m_aNearInputs[n].load(std::memory_order_acquire) : nullptr;
    }
    CConnection* GetNearOutput(int n) const
    {
        return static_cast<unsigned>(n) < kNearStreams ? m_aNearOutputs[n].load(std::memory_order_acquire) : nullptr;
    }
    void SetNearInput(int n, CConnection* connection)
    {
        if (static_cast<unsigned>(n) < kNearStreams)
            m_aNearInputs[n].store(connection, std::memory_order_release);
    }
    void SetNearOutput(int n, CConnection* connection)
    {
        if (static_cast<unsigned>(n) < kNearStreams)
            m_aNearOutputs[n].store(connection, std::memory_order_release);
    }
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
    // or ended) and the receipt event (every stage may go), both made reset.
    port::Event& GetInitLock() { return m_InitLock; }
    port::Event& GetReceiptLock() { return m_ReceiptLock; }

    // The stage's fiber waiting in a record call, while it waits (its plain
    // threads wait on the list below): the partner that ends the wait (an offer, a release, a severed
    // connection, the stop step) wakes it, and it looks again.
    // The waiter fences (port/fence.h) after it, and Wake before it looks.
    // Released: the partner may be another thread, and the waiter new.
    void SetWaiter(port::Waiter* waiter) { m_pWaiter.store(waiter, std::memory_order_release); }
    void Wake()
    {
        if (port::Waiter* waiter = WaiterToWake())
            waiter->Unpark();
        if (HasThreadWaiters())
            WakeThreadWaiters();
    }
    // Wake's look: after the fence, the waiter to unpark, if any.
    port::Waiter* WaiterToWake(bool onFiber = false) const
    {
        port::StoreLoadFence(onFiber);
        return m_pWaiter.load(std::memory_order_seq_cst);
    }
    // The plain threads of the stage's own wait beside its fiber, each with
    // its own waiter, so that one may wait for a record while another waits
    // for its reader. Each names the connection it waits on (null: any of
    // its inputs); a wake for one connection unparks the threads that wait
    // on it or on any, a wake for none unparks them all; each looks again.
    // A stage with fibers of its own beside its worker waits here from
    // every fiber: the one slot above would take one waiter only.
    void AddThreadWaiter(port::Waiter* waiter, const CConnection* on);
    void RemoveThreadWaiter(port::Waiter* waiter);
    // After WaiterToWake's fence: whether threads wait too.
    bool HasThreadWaiters() const { return m_bThreadWaiters.load(std::memory_order_seq_cst); }
    void WakeThreadWaiters(const CConnection* on = nullptr) const;
    // Set by the worker before its first fiber of its own starts; never cleared.
    void SetSideFibers() { m_nFarWays.fetch_or(FAR_SIDE_FIBERS, std::memory_order_relaxed); }
    bool HasSideFibers() const { return (m_nFarWays.load(std::memory_order_relaxed) & FAR_SIDE_FIBERS) != 0; }
    // Neither fibers of its own nor an input group: the record calls of its
    // worker's fiber may go the near way (engine/handoff.cpp).
    bool GoesNearWay() const { return m_nFarWays.load(std::memory_order_relaxed) == 0; }
    // The order of the offers made to this stage's inputs: the any-input
    // calls take the earliest. Only the writers move it. No read-modify-write:
    // writers on one carrier take turns, and two offers made at once from
    // threads of their own have no order to keep (they may share a stamp).
    uint32_t NextOfferStamp()
    {
        const uint32_t stamp = m_nOfferClock.load(std::memory_order_relaxed);
        m_nOfferClock.store(stamp + 1, std::memory_order_relaxed);
        return stamp;
    }

    int GetReadCount() const { return m_nReadCount.load(std::memory_order_relaxed); }
    int GetWriteCount() const { return m_nWriteCount.load(std::memory_order_relaxed); }
    // Only the stage's own record calls move its counters; others only read them.
    void SetCurrentInput(int n)
    {
        m_nCurrentInput.store(n, std::memory_order_relaxed);
        m_nReadCount.store(m_nReadCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    void SetCurrentOutput(int n)
    {
        m_nCurrentOutput.store(n, std::memory_order_relaxed);
        m_nWriteCount.store(m_nWriteCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    int GetCurrentInput() const { return m_nCurrentInput.load(std::memory_order_relaxed); }
    int GetCurrentOutput() const { return m_nCurrentOutput.load(std::memory_order_relaxed); }
    int GetStatus() const { return m_nStatus.load(std::memory_order_relaxed); }
    void SetStatus(int status) { m_nStatus.store(static_cast<uint8_t>(status), std::memory_order_relaxed); }
    time_t GetStartTime() const { return m_StartTime; }
    time_t GetEndTime() const { return m_EndTime.load(); }
    void SetEndTime(time_t t) { m_EndTime.store(t); }

    // Input groups (CASEI, ZONE): the reader sees its group's part of each
    // record it takes, and a writer with a group passes on the whole
    // original record it read. Nothing sets a group yet.
    bool IsInputGroupActive() const { return (m_nFarWays.load(std::memory_order_relaxed) & FAR_INPUT_GROUP) != 0; }
    const std::string* ApplyInputGroup(std::string_view record) { return m_GroupView(record); }
    const std::string& GetGroupOriginal() const { return m_sGroupOriginal; }

    // The child process a Nestflow stage runs, for the stop step; 0 for none.
    void SetNestflowChildPid(int pid) { m_nNestflowChildPid.store(pid); }
    int GetNestflowChildPid() const { return m_nNestflowChildPid.load(); }

    bool IsRunning() const { return m_bRunning.load(); }
    void SetRunning() { m_bRunning.store(true); }
    bool IsTraced() const { return m_bTraced; }

private:
    friend class CStageServices;
    CStageManager* m_pManager;
    CProcess* m_pProcess = nullptr;
    int m_nPipeline;
    int m_nStage;
    int m_nPluginIndex;
    std::string m_sType;
    std::string m_sArguments;
    port::DynamicLibrary m_Library;
    port::Event m_InitLock;
    port::Event m_ReceiptLock;
    CStableTable<CInStream> m_Inputs;
    CStableTable<COutStream> m_Outputs;
    int m_nMaxInputs = 4096;
    int m_nMaxOutputs = 2147483647;
    int m_nRequiredInputs = 0;
    int m_nRequiredOutputs = 0;
    // One line that the stage's record calls and its partners touch for
    // every record.
    alignas(64) std::atomic<port::Waiter*> m_pWaiter{nullptr};
    std::atomic<CConnection*> m_aNearInputs[kNearStreams] = {};
    std::atomic<CConnection*> m_aNearOutputs[kNearStreams] = {};
    std::atomic<uint32_t> m_nOfferClock{0};
    std::atomic<int> m_nReadCount{0};
    std::atomic<int> m_nWriteCount{0};
    std::atomic<int> m_nCurrentInput{-1};
    std::atomic<int> m_nCurrentOutput{-1};
    std::atomic<uint8_t> m_nStatus{ACTIVE};
    std::atomic<bool> m_bThreadWaiters{false};
    // What sends the stage's record calls the general way: read by every
    // offer, take and wait of its records.
    enum : uint8_t { FAR_INPUT_GROUP = 1, FAR_SIDE_FIBERS = 2 };
    std::atomic<uint8_t> m_nFarWays{0};
    alignas(64) time_t m_StartTime;
    std::atomic<time_t> m_EndTime{0};
    std::atomic<int> m_nOpenInputs{0};
    std::atomic<int> m_nNestflowChildPid{0};
    std::atomic<int> m_nOpenOutputs{0};
    std::function<const std::string*(std::string_view)> m_GroupView;
    std::string m_sGroupOriginal;
    std::atomic<bool> m_bRunning{false};
    bool m_bTraced;
    mutable std::mutex m_ThreadWaitersLock;
    struct SThreadWaiter {
        port::Waiter* m_pWaiter;
        const CConnection* m_pOn;
    };
    std::vector<SThreadWaiter> m_ThreadWaiters;
    // ---- Input groups and the operand text as written (engine/stagegroup.cpp)
    // ----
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
