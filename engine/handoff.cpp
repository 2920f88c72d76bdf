// The record calls: a writer offers a record and stays blocked until its
// reader has taken it or the connection ends; nothing is queued between
// stages. The steady state does no formatting, lookup by name or allocation.
#include <sched.h>

#include <algorithm>
#include <chrono>

#include "engine/process.h"
#include "engine/stagemanager.h"

namespace {

// Records move one at a time, so a chain of stages is bound by how fast a
// waiting stage notices its partner: a few hundred nanoseconds when it
// watches, tens of microseconds when it must be woken from the kernel. Once
// one stage sleeps, its partners wait longer than a short spin and sleep
// too. So a record call first spins briefly, then watches for its partner,
// yielding its core to any stage that has work, for as long as its recent
// waits lasted (twice that, within bounds), and only then sleeps. A stage
// blocked on a slow partner sleeps after at most kLongestWatch.
using Clock = std::chrono::steady_clock;
constexpr Clock::duration kShortestWatch = std::chrono::microseconds(20);
constexpr Clock::duration kLongestWatch = std::chrono::microseconds(500);
constexpr int kSpins = 128;

// The typical wait of this thread's stage.
thread_local Clock::duration t_typicalWait = kShortestWatch;

inline void Relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield" ::: "memory");
#endif
}

void Learn(Clock::duration waited)
{
    t_typicalWait += (waited - t_typicalWait) / 4;
}

template <class Ready, class Sleep>
void Await(Ready ready, Sleep sleep)
{
    for (int i = 0; i < kSpins; ++i) {
        if (ready())
            return;
        Relax();
    }
    const Clock::time_point start = Clock::now();
    const Clock::time_point until = start + std::clamp(2 * t_typicalWait, kShortestWatch, kLongestWatch);
    for (;;) {
        sched_yield();
        if (ready())
            break;
        if (Clock::now() >= until) {
            sleep();
            break;
        }
    }
    Learn(Clock::now() - start);
}

void Await(port::Event& event)
{
    Await([&] { return event.IsSet(); }, [&] { event.Wait(); });
}

void Await(port::EventCounter& counter, uint32_t snapshot)
{
    Await([&] { return counter.Snapshot() != snapshot; }, [&] { counter.Wait(snapshot); });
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
    CStage* writerStage = GetStage(in->GetPartnerPipeline(), in->GetPartnerStage());
    port::Event& offered = writer->GetReadEvent();

    self->SetCurrentInput(n);
    for (;;) {
        self->SetStatus(CStage::READ_PENDING);
        Await(offered);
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
    bool requested = false;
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
                (chosen == nullptr || in->OfferedBefore(*chosen))) {
                chosen = in;
                chosenWriter = writer;
            }
        }
        if (!connected) {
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
            Await(counter, snapshot);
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
    // Every earlier offer to this reader has moved its counter on.
    in->SetOfferStamp(readerStage->GetReadCounter().Snapshot());
    out->GetReadEvent().Set();
    port::Event& taken = in->GetWriteEvent();
    Await(taken);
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
