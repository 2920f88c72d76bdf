// The record calls: a writer offers a record and stays blocked until its
// reader has taken it or the connection ends; nothing is queued between
// stages. The steady state does no formatting, lookup by name or allocation.
#include "engine/process.h"
#include "engine/stagemanager.h"

bool CStageManager::TakeRecord(CProcess* process, int n, std::string* out, bool release)
{
    CStage* self = GetProcessStage(process);
    CInStream* in = self->GetInStream(n);
    if (in == nullptr || in->IsDisconnected())
        return false;
    COutStream* writer = in->GetWriter();
    if (writer == nullptr || writer->IsDisconnected())
        return false;
    CStage* writerStage = GetStage(in->GetPartnerPipeline(), in->GetPartnerStage());
    port::Event& offered = writer->GetReadEvent();

    self->SetCurrentInput(n);
    for (;;) {
        self->SetStatus(CStage::READ_PENDING);
        offered.Wait();
        self->SetStatus(CStage::ACTIVE);
        offered.Reset();
        if (in->IsDisconnected() || writer->IsDisconnected())
            return false;
        const std::string* record = writerStage->GetOfferedRecord(self, in->GetPartnerStream());
        if (record != nullptr) {
            out->assign(*record);  // keeps the capacity of `out`
            writer->EndTake();
            break;
        }
        // Woken with nothing on offer on a live connection (the writer gave
        // up an earlier offer): the next offer sets the event again.
    }
    if (IsTraceOn())
        TraceRecordCall(process, release ? "Read" : "Peek", n, in->GetRecordCount(), *out);
    if (release)
        in->GetWriteEvent().Set();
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
    in->GetWriteEvent().Set();
    return true;
}

int CStageManager::TakeFromAny(CProcess* process, std::string* out, bool release)
{
    CStage* self = GetProcessStage(process);
    port::EventCounter& counter = self->GetReadCounter();
    self->SetCurrentInput(CStage::ANY_INPUT);
    for (;;) {
        // Snapshot first: an offer made during the scan moves the counter.
        const uint32_t snapshot = counter.Snapshot();
        CInStream* chosen = nullptr;
        COutStream* chosenWriter = nullptr;
        bool connected = false;
        const int count = self->GetInputStreamCount();
        for (int i = 0; i < count; ++i) {
            CInStream* in = self->GetInStream(i);
            if (in->IsDisconnected())
                continue;
            COutStream* writer = in->GetWriter();
            if (writer == nullptr || writer->IsDisconnected())
                continue;
            connected = true;
            if (writer->GetReadEvent().IsSet() &&
                (chosen == nullptr || in->GetOfferStamp() < chosen->GetOfferStamp())) {
                chosen = in;
                chosenWriter = writer;
            }
        }
        if (!connected) {
            self->SetStatus(CStage::ACTIVE);
            return -1;
        }
        if (chosen == nullptr) {
            self->SetStatus(CStage::READ_PENDING);
            counter.Wait(snapshot);
            continue;
        }
        self->SetStatus(CStage::ACTIVE);
        chosenWriter->GetReadEvent().Reset();
        // An input whose connection has ended drops out of the next scan.
        if (chosen->IsDisconnected() || chosenWriter->IsDisconnected())
            continue;
        CStage* writerStage = GetStage(chosen->GetPartnerPipeline(), chosen->GetPartnerStage());
        const std::string* record = writerStage->GetOfferedRecord(self, chosen->GetPartnerStream());
        if (record == nullptr)
            continue;
        out->assign(*record);
        chosenWriter->EndTake();
        const int n = chosen->GetNumber();
        if (IsTraceOn())
            TraceRecordCall(process, release ? "Read" : "Peek", n, chosen->GetRecordCount(), *out);
        if (release)
            chosen->GetWriteEvent().Set();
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
        StageMessage(process, 2072, MSG_ERROR, static_cast<int>(record->size()), static_cast<int>(longest),
                     record->c_str());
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
    CStage* readerStage = GetStage(out->GetPartnerPipeline(), out->GetPartnerStage());
    const long before = in->GetRecordCount();
    if (!self->OfferRecord(in, out, record))
        return false;
    if (IsTraceOn())
        TraceRecordCall(process, "Write", n, before + 1, *record);
    self->SetCurrentOutput(n);
    self->SetStatus(CStage::WRITE_PENDING);
    in->SetOfferStamp(readerStage->NextOfferStamp());
    out->GetReadEvent().Set();
    port::Event& taken = in->GetWriteEvent();
    taken.Wait();
    self->SetStatus(CStage::ACTIVE);
    taken.Reset();
    // A copy in progress ends before the caller may touch its record again.
    out->Withdraw();
    return in->GetRecordCount() != before;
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
    out->GetReadEvent().Set();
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
    in->GetWriteEvent().Set();
}
