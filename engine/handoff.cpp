// The record calls on the connections (engine/connection.h): a writer offers
// a record and stays blocked until its reader has taken it or the connection
// ends; nothing is queued between stages. The steady state does no
// formatting, lookup by name or allocation.
#include "engine/connection.h"
#include "engine/showntext.h"
#include "engine/process.h"
#include "engine/stagemanager.h"
#include "port/fence.h"
#include "port/fiberswitch.h"
#include "port/waiter.h"

namespace {

// Waits until ready() is true. Every partner that can make it true wakes
// `self` (WakeNear or CStage::Wake, which fence first) after its change;
// this side fences between its announcement and its look. On a fiber the
// wait is a switch: a partner that wakes this fiber from the same carrier
// runs it next, so a record moves from stage to stage with one switch each
// way and no system call. A plain thread of a stage sleeps until woken.
template <class Ready>
void Await(CStage* self, const CConnection* on, Ready ready)
{
    if (ready())
        return;
    // A fiber parks inline; a thread of the stage's sleeps, and may wait
    // while another of its threads does. The worker's fiber waits in the
    // stage's slot unless fibers of the stage's own may wait beside it.
    port::Fiber* const fiber = port::fencing::t_fiber;
    port::Waiter& waiter = fiber != nullptr ? fiber->GetWaiter() : port::Waiter::Current();
    const bool slot = fiber != nullptr && !self->HasSideFibers();
    if (slot)
        self->SetWaiter(&waiter);
    else
        self->AddThreadWaiter(&waiter, on);
    for (;;) {
        waiter.PrepareFenced();
        port::StoreLoadFence();
        if (ready()) {
            waiter.Cancel();
            break;
        }
        if (fiber != nullptr)
            waiter.ParkFiber();
        else
            waiter.Park();
        if (ready())
            break;
    }
    if (slot)
        self->SetWaiter(nullptr);
    else
        self->RemoveThreadWaiter(&waiter);
}

// A partner's wake of `stage` after an offer or a release on `connection`:
// inline for a fiber of this carrier, the wake that comes with every record.
inline void WakeNear(const CStage* stage, const CConnection* connection, bool onFiber = false)
{
    if (port::Waiter* waiter = stage->WaiterToWake(onFiber))
        waiter->UnparkNear();
    if (stage->HasThreadWaiters()) [[unlikely]]
        stage->WakeThreadWaiters(connection);
}

inline void Release(CConnection* connection, bool onFiber = false)
{
    connection->Release();
    WakeNear(connection->GetWriter(), connection, onFiber);
}

// Await for the stage's own fiber in its slot, when ready() is false now:
// the wait of the near record calls.
template <class Ready>
__attribute__((always_inline)) inline void ParkNear(CStage* self, port::Fiber* fiber, Ready ready)
{
    port::Waiter& waiter = fiber->GetWaiter();
    self->SetWaiter(&waiter);
    do {
        waiter.PrepareFenced();
        port::FiberStoreLoadFence();
        if (ready()) {
            waiter.Cancel();
            break;
        }
        waiter.ParkFiber();
    } while (!ready());
    self->SetWaiter(nullptr);
}

// Whether one of the `count` inputs of `self` that the last scan found
// open (`open` of them) has an offer, or has ended, or whether inputs were
// added.
bool OfferOrEnd(const CStage* self, int count, int open)
{
    if (self->GetInputStreamCount() != count)
        return true;
    int live = 0;
    for (int i = 0; i < count; ++i) {
        const CConnection* connection = self->GetInStream(i)->GetConnection();
        if (connection == nullptr || !connection->IsOpen())
            continue;
        if (connection->HasOffer())
            return true;
        ++live;
    }
    return live != open;
}

// The open connection of stream `n`: the stage's near one, else the stream's.
template <class Stream>
CConnection* OpenConnection(CConnection* near, const Stream* stream)
{
    CConnection* connection = near != nullptr ? near : stream != nullptr ? stream->GetConnection() : nullptr;
    return connection != nullptr && connection->IsOpen() ? connection : nullptr;
}

inline CConnection* OpenInput(const CStage* self, int n)
{
    CConnection* near = self->GetNearInput(n);
    return OpenConnection(near, near != nullptr ? nullptr : self->GetInStream(n));
}

inline CConnection* OpenOutput(const CStage* self, int n)
{
    CConnection* near = self->GetNearOutput(n);
    return OpenConnection(near, near != nullptr ? nullptr : self->GetOutStream(n));
}

}  // namespace

// The record calls of a stage's fiber on its near connections, with the
// trace off: the offer or the take, the wake of the partner and the wait,
// in one frame, so that after the switch the return goes straight to the
// stage. Anything else (a thread, fibers of the stage's own, a later stream,
// a connection that has ended, a record too long, an input group) goes the
// general way below. `anyInput`: a take from any input of a stage that has
// one, counted as such.
__attribute__((always_inline)) inline bool CStageManager::TransferNear(CStage* self, int n, std::string* buffer,
                                                                      TransferKind kind, bool anyInput)
{
    port::Fiber* const fiber = port::fencing::t_fiber;
    const bool write = kind == TRANSFER_WRITE;
    CConnection* const connection = write ? self->GetNearOutput(n) : self->GetNearInput(n);
    // A first stream with no connection is not connected (its connection is
    // the near one): end of file at once, as the general way finds.
    if (connection == nullptr && static_cast<unsigned>(n) < CStage::kNearStreams &&
        (!write || buffer->size() <= static_cast<unsigned>(m_nMaxRecordSize - 1)))
        return false;
    if (fiber == nullptr || connection == nullptr || !connection->IsOpen() || !self->GoesNearWay() || IsTraceOn())
        [[unlikely]]
        return anyInput ? TakeFromAny(self, buffer, kind == TRANSFER_READ) >= 0 : TransferFar(self, n, buffer, kind);
    if (write) {
        if (buffer->size() > static_cast<unsigned>(m_nMaxRecordSize - 1)) [[unlikely]]
            return TransferFar(self, n, buffer, kind);
        self->SetCurrentOutput(n);
        self->SetStatus(CStage::WRITE_PENDING);
        const uint64_t offer = connection->Offer(*buffer, true);
        WakeNear(connection->GetReader(), connection, true);
        if (!connection->IsReleased(offer)) {
            ParkNear(self, fiber, [connection, offer] { return connection->IsReleased(offer) || !connection->IsOpen(); });
            if (!connection->IsReleased(offer)) [[unlikely]]
                return AwaitTransfer(self, connection, offer, buffer, kind);
        }
        self->SetStatus(CStage::ACTIVE);
        return true;
    }
    self->SetCurrentInput(anyInput ? CStage::ANY_INPUT : n);
    if (!connection->HasOffer()) {
        self->SetStatus(CStage::READ_PENDING);
        ParkNear(self, fiber, [connection] { return connection->HasOffer() || !connection->IsOpen(); });
    }
    if (!connection->IsOpen() || !connection->Take(buffer, true)) [[unlikely]]
        return AwaitTransfer(self, connection, 0, buffer, kind);
    self->SetStatus(CStage::ACTIVE);
    if (IsTraceOn()) [[unlikely]]
        return TraceTake(self, connection, buffer, kind);
    if (kind == TRANSFER_READ)
        Release(connection, true);
    return true;
}

bool CStageManager::Transfer(CStage* self, int n, std::string* buffer, TransferKind kind)
{
    return TransferNear(self, n, buffer, kind);
}

// The stage's record calls (engine/stageservices.h) are the hand-off itself,
// made in the function the stage called (Release below).
bool CStageServices::ReadTo(int n, std::string* record)
{
    CStage* const self = CStage::Of(this);
    return self->GetManager()->TransferNear(self, n, record, CStageManager::TRANSFER_READ);
}

bool CStageServices::PeekTo(int n, std::string* record)
{
    CStage* const self = CStage::Of(this);
    return self->GetManager()->TransferNear(self, n, record, CStageManager::TRANSFER_PEEK);
}

bool CStageServices::Output(int n, const std::string& record)
{
    // The record is only read: a write never changes its buffer.
    CStage* const self = CStage::Of(this);
    return self->GetManager()->TransferNear(self, n, const_cast<std::string*>(&record), CStageManager::TRANSFER_WRITE);
}

// A stage of one input takes from any input as from that one.
bool CStageServices::ReadAny(std::string* record)
{
    CStage* const self = CStage::Of(this);
    if (self->GetInputStreamCount() == 1)
        return self->GetManager()->TransferNear(self, 0, record, CStageManager::TRANSFER_READ, true);
    return self->GetManager()->TakeFromAny(self, record, true) >= 0;
}

int CStageServices::PeekAny(std::string* record)
{
    CStage* const self = CStage::Of(this);
    if (self->GetInputStreamCount() == 1)
        return self->GetManager()->TransferNear(self, 0, record, CStageManager::TRANSFER_PEEK, true) ? 0 : -1;
    return self->GetManager()->TakeFromAny(self, record, false);
}

bool CStageManager::TraceTake(CStage* self, CConnection* connection, std::string* buffer, TransferKind kind)
{
    const bool release = kind == TRANSFER_READ;
    TraceRecordCall(self, release ? TRACE_READ : TRACE_PEEK, connection->GetInput()->GetNumber(),
                    static_cast<long>(connection->GetTaken()), *buffer);
    if (release)
        Release(connection);
    return true;
}

bool CStageManager::TransferFar(CStage* self, int n, std::string* buffer, TransferKind kind)
{
    const bool write = kind == TRANSFER_WRITE;
    if (write) {
        if (buffer->size() > static_cast<unsigned>(m_nMaxRecordSize - 1)) [[unlikely]] {
            RefuseLongRecord(self, *buffer);
            return false;
        }
    }
    CConnection* connection = write ? OpenOutput(self, n) : OpenInput(self, n);
    if (connection == nullptr)
        return false;
    uint64_t offer = 0;
    if (write) {
        if (IsTraceOn()) [[unlikely]]
            TraceRecordCall(self, TRACE_WRITE, n, static_cast<long>(connection->GetTaken()) + 1, *buffer);
        self->SetCurrentOutput(n);
        self->SetStatus(CStage::WRITE_PENDING);
        offer = connection->Offer(*buffer);
        WakeNear(connection->GetReader(), connection);
    } else {
        self->SetCurrentInput(n);
    }
    // A tail call: the stage's call returns from there.
    return AwaitTransfer(self, connection, offer, buffer, kind);
}

bool CStageManager::AwaitTransfer(CStage* self, CConnection* connection, uint64_t offer, std::string* buffer,
                                  TransferKind kind)
{
    // The general way's writes and takes wait, and so switch, at the one
    // place below, reached by tail calls: after a switch the return out of it
    // goes straight back to the stage, with no level in between whose call
    // site the processor's return stack would hold from the stage that
    // switched away.
    const bool write = kind == TRANSFER_WRITE;
    for (;;) {
        self->SetStatus(write ? CStage::WRITE_PENDING : CStage::READ_PENDING);
        Await(self, connection, [connection, offer] {
            return (offer != 0 ? connection->IsReleased(offer) : connection->HasOffer()) || !connection->IsOpen();
        });
        self->SetStatus(CStage::ACTIVE);
        if (write)
            break;
        if (!connection->IsOpen())
            return false;
        if (connection->Take(buffer))
            break;
        // An offer the writer gave up as its connection ended: the next look
        // sees the connection gone.
    }
    if (write) {
        // Released means taken.
        if (connection->IsReleased(offer))
            return true;
        // A copy in progress ends before the caller may touch its record again.
        connection->Withdraw(offer);
        return connection->IsTaken(offer);
    }
    const bool release = kind == TRANSFER_READ;
    if (IsTraceOn()) [[unlikely]]
        TraceRecordCall(self, release ? TRACE_READ : TRACE_PEEK, connection->GetInput()->GetNumber(),
                        static_cast<long>(connection->GetTaken()), *buffer);
    if (release)
        Release(connection);
    return true;
}

void CStageManager::RefuseLongRecord(CStage* self, const std::string& record)
{
    const size_t longest = static_cast<unsigned>(m_nMaxRecordSize - 1);
    StageMessageFor(self, 2072, MSG_ERROR, static_cast<int>(record.size()), static_cast<int>(longest),
                    RecordHead(record).c_str());
    StopAll(STOP_FAILURE);
}

bool CStageManager::ReadTo(CProcess* process, int n, std::string* out)
{
    return Transfer(GetProcessStage(process), n, out, TRANSFER_READ);
}

bool CStageManager::PeekTo(CProcess* process, int n, std::string* out)
{
    return Transfer(GetProcessStage(process), n, out, TRANSFER_PEEK);
}

bool CStageManager::Output(CProcess* process, int n, const std::string* record)
{
    // The record is only read: a write never changes its buffer.
    return Transfer(GetProcessStage(process), n, const_cast<std::string*>(record), TRANSFER_WRITE);
}

bool CStageManager::ReleaseInput(CProcess* process, int n)
{
    return ReleaseInputOf(GetProcessStage(process), n);
}

namespace {

__attribute__((always_inline)) inline bool ReleaseStream(CStage* self, int n)
{
    CConnection* connection = OpenInput(self, n);
    if (connection == nullptr)
        return false;
    Release(connection);
    return true;
}

}  // namespace

bool CStageManager::ReleaseInputOf(CStage* self, int n)
{
    return ReleaseStream(self, n);
}

bool CStageServices::Release(int n)
{
    return ReleaseStream(CStage::Of(this), n);
}

int CStageManager::TakeFromAny(CStage* self, std::string* out, bool release)
{
    bool requested = false;
    for (;;) {
        CConnection* chosen = nullptr;
        int chosenInput = -1;
        int open = 0;
        const int count = self->GetInputStreamCount();
        for (int i = 0; i < count; ++i) {
            CConnection* connection = OpenInput(self, i);
            if (connection == nullptr)
                continue;
            ++open;
            if (connection->HasOffer() && (chosen == nullptr || connection->OfferedBefore(*chosen))) {
                chosen = connection;
                chosenInput = i;
            }
        }
        if (open == 0) {
            self->SetStatus(CStage::ACTIVE);
            return -1;
        }
        // One request per call, however often the inputs are scanned.
        if (!requested) {
            self->SetCurrentInput(CStage::ANY_INPUT);
            requested = true;
        }
        if (chosen == nullptr) {
            self->SetStatus(CStage::READ_PENDING);
            // Until an offer comes or a connection ends; then scan again.
            Await(self, nullptr, [&] { return OfferOrEnd(self, count, open); });
            continue;
        }
        self->SetStatus(CStage::ACTIVE);
        // An input whose connection has ended drops out of the next scan.
        if (!chosen->Take(out))
            continue;
        if (IsTraceOn()) [[unlikely]]
            TraceRecordCall(self, release ? TRACE_READ : TRACE_PEEK, chosenInput, static_cast<long>(chosen->GetTaken()),
                            *out);
        if (release)
            Release(chosen);
        return chosenInput;
    }
}

bool CStageManager::ReadToAny(CProcess* process, std::string* out)
{
    return TakeFromAny(GetProcessStage(process), out, true) >= 0;
}

int CStageManager::PeekToAny(CProcess* process, std::string* out)
{
    return TakeFromAny(GetProcessStage(process), out, false);
}

bool CStageManager::IsOutputPartnerWaiting(CProcess* process, int n)
{
    const CConnection* connection = OpenOutput(GetProcessStage(process), n);
    if (connection == nullptr)
        return false;
    const CStage* reader = connection->GetReader();
    if (reader->GetStatus() != CStage::READ_PENDING)
        return false;
    const int current = reader->GetCurrentInput();
    return current == connection->GetInput()->GetNumber() || current == CStage::ANY_INPUT;
}

bool CStageManager::IsInputPartnerWaiting(CProcess* process, int n)
{
    const CConnection* connection = OpenInput(GetProcessStage(process), n);
    if (connection == nullptr)
        return false;
    const CStage* writer = connection->GetWriter();
    return writer->GetStatus() == CStage::WRITE_PENDING &&
           writer->GetCurrentOutput() == connection->GetOutput()->GetNumber();
}

void CStageManager::SeverOutput(CProcess* process, int n)
{
    CStage* self = GetProcessStage(process);
    COutStream* out = self->GetOutStream(n);
    if (out == nullptr || out->IsDisconnected())
        return;
    if (CStage* reader = GetStage(out->GetPartnerPipeline(), out->GetPartnerStage()))
        if (CInStream* in = reader->GetInStream(out->GetPartnerStream()))
            in->Sever();
    self->SeverOutput(n);
    WakeStage(out->GetPartnerPipeline(), out->GetPartnerStage());
}

void CStageManager::SeverInput(CProcess* process, int n)
{
    CStage* self = GetProcessStage(process);
    CInStream* in = self->GetInStream(n);
    if (in == nullptr || in->IsDisconnected())
        return;
    if (CStage* writer = GetStage(in->GetPartnerPipeline(), in->GetPartnerStage()))
        if (COutStream* out = writer->GetOutStream(in->GetPartnerStream()))
            out->Sever();
    self->SeverInput(n);
    WakeStage(in->GetPartnerPipeline(), in->GetPartnerStage());
}

void CStageManager::WakeStage(int pipeline, int stage)
{
    if (CStage* partner = GetStage(pipeline, stage))
        partner->Wake();
}
