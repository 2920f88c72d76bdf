// The record calls: a writer offers a record and stays blocked until its
// reader has taken it or the connection ends; nothing is queued between
// stages. The steady state does no formatting, lookup by name or allocation.
#include "engine/process.h"
#include "engine/stagemanager.h"
#include "port/fence.h"
#include "port/waiter.h"

namespace {

// Waits until ready() is true. Every partner that can make it true wakes
// `self` (CStage::Wake, which fences first) after its change; this side
// fences between its announcement and its look. On a fiber the wait is a switch: a partner
// that wakes this fiber from the same carrier runs it next, so a record
// moves from stage to stage with one switch each way and no system call. A
// plain thread of a stage sleeps until woken.
template <class Ready>
void Await(CStage* self, Ready ready)
{
    if (ready())
        return;
    port::Waiter& waiter = port::Waiter::Current();
    self->SetWaiter(&waiter);
    for (;;) {
        waiter.PrepareFenced();
        port::StoreLoadFence();
        if (ready()) {
            waiter.Cancel();
            break;
        }
        waiter.Park();
        if (ready())
            break;
    }
    self->SetWaiter(nullptr);
}

// Whether one of the `count` inputs of `self` that the last scan found
// connected (`connected` of them) has an offer, or has ended, or whether
// inputs were added.
bool OfferOrEnd(const CStage* self, int count, int connected)
{
    if (self->GetInputStreamCount() != count)
        return true;
    int live = 0;
    for (int i = 0; i < count; ++i) {
        const CInStream* in = self->GetInStream(i);
        const COutStream* writer = in->GetWriter();
        if (in->IsDisconnected() || writer == nullptr || writer->IsDisconnected())
            continue;
        if (in->HasOffer(*writer))
            return true;
        ++live;
    }
    return live != connected;
}

}  // namespace

bool CStageManager::TakeRecord(CProcess* process, int n, std::string* out, bool release)
{
    CStage* self = GetProcessStage(process);
    CInStream* in = self->GetInStream(n);
    if (in == nullptr || in->IsDisconnected())
        return false;
    COutStream* writer = in->GetWriter();
    if (writer == nullptr || writer->IsDisconnected())
        return false;
    CStage* writerStage = in->GetWriterStage();

    self->SetCurrentInput(n);
    for (;;) {
        self->SetStatus(CStage::READ_PENDING);
        Await(self,
              [&] { return in->HasOffer(*writer) || in->IsDisconnected() || writer->IsDisconnected(); });
        self->SetStatus(CStage::ACTIVE);
        if (in->IsDisconnected() || writer->IsDisconnected())
            return false;
        if (writerStage->GetOfferedRecord(self, in->GetPartnerStream(), out))
            break;
        // An offer the writer gave up as its connection ended: the next look
        // sees the connection gone.
    }
    if (IsTraceOn())
        TraceRecordCall(process, release ? "Read" : "Peek", n, in->GetRecordCount(), *out);
    if (release) {
        in->Release();
        writerStage->Wake();
    }
    return true;
}

bool CStageManager::ReadTo(CProcess* process, int n, std::string* out)
{
    return TakeRecord(process, n, out, true);
}

bool CStageManager::PeekTo(CProcess* process, int n, std::string* out)
{
    return TakeRecord(process, n, out, false);
}

bool CStageManager::ReleaseInput(CProcess* process, int n)
{
    CInStream* in = GetProcessStage(process)->GetInStream(n);
    if (in == nullptr || in->IsDisconnected())
        return false;
    COutStream* writer = in->GetWriter();
    if (writer == nullptr || writer->IsDisconnected())
        return false;
    in->Release();
    in->GetWriterStage()->Wake();
    return true;
}

int CStageManager::TakeFromAny(CProcess* process, std::string* out, bool release)
{
    CStage* self = GetProcessStage(process);
    bool requested = false;
    for (;;) {
        CInStream* chosen = nullptr;
        COutStream* chosenWriter = nullptr;
        int connected = 0;
        const int count = self->GetInputStreamCount();
        for (int i = 0; i < count; ++i) {
            CInStream* in = self->GetInStream(i);
            if (in->IsDisconnected())
                continue;
            COutStream* writer = in->GetWriter();
            if (writer == nullptr || writer->IsDisconnected())
                continue;
            ++connected;
            if (in->HasOffer(*writer) && (chosen == nullptr || writer->OfferedBefore(*chosenWriter))) {
                chosen = in;
                chosenWriter = writer;
            }
        }
        if (connected == 0) {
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
            Await(self, [&] { return OfferOrEnd(self, count, connected); });
            continue;
        }
        self->SetStatus(CStage::ACTIVE);
        CStage* writerStage = chosen->GetWriterStage();
        // An input whose connection has ended drops out of the next scan.
        if (!writerStage->GetOfferedRecord(self, chosen->GetPartnerStream(), out))
            continue;
        const int n = chosen->GetNumber();
        if (IsTraceOn())
            TraceRecordCall(process, release ? "Read" : "Peek", n, chosen->GetRecordCount(), *out);
        if (release) {
            chosen->Release();
            writerStage->Wake();
        }
        return n;
    }
}

bool CStageManager::ReadToAny(CProcess* process, std::string* out)
{
    return TakeFromAny(process, out, true) >= 0;
}

int CStageManager::PeekToAny(CProcess* process, std::string* out)
{
    return TakeFromAny(process, out, false);
}

bool CStageManager::Output(CProcess* process, int n, const std::string* record)
{
    const size_t longest = static_cast<unsigned>(m_nMaxRecordSize - 1);
    if (record->size() > longest) {
        // The record's own first bytes, by its length: a NUL byte would end the text.
        std::string head = record->substr(0, 50);
        std::replace(head.begin(), head.end(), '\0', ' ');
        StageMessage(process, 2072, MSG_ERROR, static_cast<int>(record->size()), static_cast<int>(longest),
                     head.c_str());
        StopAll(STOP_FAILURE);
        return false;
    }
    CStage* self = GetProcessStage(process);
    COutStream* out = self->GetOutStream(n);
    if (out == nullptr || out->IsDisconnected())
        return false;
    CInStream* in = out->GetReader();
    if (in == nullptr)
        return false;
    CStage* readerStage = out->GetReaderStage();
    if (!self->OfferRecord(in, out, record))
        return false;
    if (IsTraceOn())
        TraceRecordCall(process, "Write", n, in->GetRecordCount() + 1, *record);
    self->SetCurrentOutput(n);
    self->SetStatus(CStage::WRITE_PENDING);
    const uint64_t offer = out->Publish();
    if (readerStage != nullptr)
        readerStage->Wake();
    Await(self,
          [&] { return in->GetReleased() == offer || in->IsDisconnected() || out->IsDisconnected(); });
    self->SetStatus(CStage::ACTIVE);
    // Released means taken.
    if (in->GetReleased() == offer)
        return true;
    // A copy in progress ends before the caller may touch its record again.
    out->Withdraw(*in, offer);
    return in->GetTaken() == offer;
}

bool CStageManager::IsOutputPartnerWaiting(CProcess* process, int n)
{
    COutStream* out = GetProcessStage(process)->GetOutStream(n);
    if (out == nullptr || out->IsDisconnected())
        return false;
    CStage* reader = GetStage(out->GetPartnerPipeline(), out->GetPartnerStage());
    if (reader == nullptr || reader->GetStatus() != CStage::READ_PENDING)
        return false;
    const int current = reader->GetCurrentInput();
    return current == out->GetPartnerStream() || current == CStage::ANY_INPUT;
}

bool CStageManager::IsInputPartnerWaiting(CProcess* process, int n)
{
    CInStream* in = GetProcessStage(process)->GetInStream(n);
    if (in == nullptr || in->IsDisconnected())
        return false;
    CStage* writer = GetStage(in->GetPartnerPipeline(), in->GetPartnerStage());
    return writer != nullptr && writer->GetStatus() == CStage::WRITE_PENDING &&
           writer->GetCurrentOutput() == in->GetPartnerStream();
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
