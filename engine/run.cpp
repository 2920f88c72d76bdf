// Running the parsed pipelines: the stall monitor, the wiring, one worker per
// stage (a fiber on the command's thread), the start barrier that releases
// every stage together, and the end of the run. No fiber or thread outlives
// the run.
#include <ctime>
#include <system_error>

#include "engine/process.h"
#include "engine/stagemanager.h"
#include "engine/workers.h"
#include "port/fiber.h"
#include "port/interrupt.h"
#include "port/text.h"

namespace {

template <class Body>
void ForEachStage(CStageManager& manager, Body body)
{
    for (int p = 0; p < manager.GetPipelineCount(); ++p)
        for (int s = 0; s < manager.GetStageCount(p); ++s)
            body(p, s, manager.GetStage(p, s));
}

}  // namespace

bool CStageManager::Run()
{
    // Variable calls of the stages' own threads are served by this thread.
    m_CommandThread = std::this_thread::get_id();
    try {
        m_pCarrier = std::make_unique<port::Carrier>();
    } catch (const std::system_error& error) {
        const int code = error.code().value();
        HostMessage(1017, MSG_ERROR, "Stage worker", code, port::ErrorText(code).c_str());
        SetFailed(true);
        FreeLibraries();
        return false;
    }
    m_pCarrier->SetKickHook([this] { ServeCommandRequests(); });
    // Set before the thread exists: the monitor itself may stop the run.
    m_bMonitorStarted = true;
    int rc = m_MonitorThread.Start([this] { CMonitorWorker(this).Run(); });
    if (rc != 0) {
        m_bMonitorStarted = false;
        HostMessage(1017, MSG_ERROR, "Monitor", rc, port::ErrorText(rc).c_str());
        SetFailed(true);
        FreeLibraries();
        return false;
    }

    // An interrupt from outside stops the run as a parent's stop request does.
    port::SetStopRequest([](void* manager) { static_cast<CStageManager*>(manager)->StopAll(STOP_REQUEST); },
                         this);
    // A stage's worker starts (and runs until it waits) before the stages
    // behind it are wired, so a label reference further on may add a stream
    // to a stage already started.
    for (int p = 0; p < GetPipelineCount(); ++p) {
        for (int s = 0; s < GetStageCount(p); ++s) {
            WireStage(p, s);
            if (!StartStageWorker(p, s)) {
                ReleaseStartedWorkers();
                JoinWorkers();
                port::SetStopRequest(nullptr, nullptr);
                EndMonitor();
                FreeLibraries();
                return false;
            }
        }
    }

    std::vector<port::Event*> events;
    ForEachStage(*this, [&](int, int, CStage* stage) { events.push_back(&stage->GetInitLock()); });
    WaitForAll(events);

    // Every stage has parsed its operands or ended: the stream counts are final.
    const bool failedBefore = IsFailed();
    bool invalid = false;
    ForEachStage(*this, [&](int p, int s, CStage*) {
        if (!failedBefore && !ValidateStreams(p, s))
            invalid = true;
        BindStreams(p, s);
    });
    if (invalid)
        SetFailed(true);

    ShowTraceHelpOnce();

    ForEachStage(*this, [](int, int, CStage* stage) { stage->GetReceiptLock().Set(); });

    JoinWorkers();
    port::SetStopRequest(nullptr, nullptr);
    EndMonitor();
    FreeLibraries();
    return !IsFailed();
}

void CStageManager::WireStage(int pipeline, int stage)
{
    CStage* self = GetStage(pipeline, stage);
    std::lock_guard<std::mutex> guard(m_WiringLock);
    self->AddInputStream();
    self->AddOutputStream();
    if (stage < GetStageCount(pipeline) - 1)
        self->ConnectOutput(0, pipeline, stage + 1, 0);
    if (stage > 0)
        self->ConnectInput(0, pipeline, stage - 1, 0);

    for (int i = NextLabelReference(pipeline, stage, 0); i >= 0; i = NextLabelReference(pipeline, stage, i + 1)) {
        const m_Label& reference = m_Labels[static_cast<size_t>(i)];
        const m_Label& definition = m_Labels[static_cast<size_t>(reference.m_nDefinition)];
        CStage* defining = GetStage(definition.m_nPipeline, definition.m_nStage);
        if (defining == nullptr)
            continue;
        if (reference.m_nSide == 1) {
            // A stream that loops back may stall the run.
            if (!(m_bMonitorGiven && !m_bMonitorValue))
                SetStallCheck(true);
            int k = defining->AddConnectedInputStream(pipeline, stage, 0);
            self->ConnectOutput(0, definition.m_nPipeline, definition.m_nStage, k);
        } else {
            int k = defining->AddConnectedOutputStream(pipeline, stage, 0);
            self->ConnectInput(0, definition.m_nPipeline, definition.m_nStage, k);
        }
    }

    // The stop step has walked the tables already: what it did not see
    // yet must not stay connected.
    if (IsStopping())
        SeverAndWakeAll();
}

bool CStageManager::StartStageWorker(int pipeline, int stage)
{
    int rc = m_pCarrier->Spawn([this, pipeline, stage] { CStageWorker(this).Run(pipeline, stage); });
    if (rc != 0) {
        HostMessage(1017, MSG_ERROR, "Stage worker", rc, port::ErrorText(rc).c_str());
        SetFailed(true);
        return false;
    }
    GetStage(pipeline, stage)->SetWorkerMade();
    DriveFibers([] { return true; });
    return true;
}

void CStageManager::BindStreams(int pipeline, int stage)
{
    // Each connection is made by its writer's end; the reader's end is
    // bound with it.
    CStage* self = GetStage(pipeline, stage);
    std::lock_guard<std::mutex> guard(m_WiringLock);
    for (int i = 0; i < self->GetOutputStreamCount(); ++i) {
        COutStream* out = self->GetOutStream(i);
        if (CStage* reader = GetStage(out->GetPartnerPipeline(), out->GetPartnerStage()))
            if (CInStream* in = reader->GetInStream(out->GetPartnerStream()))
                out->Bind(self, reader, in);
    }
}

void CStageManager::DriveFibers(const std::function<bool()>& done)
{
    // The variable calls of the stages' plain threads are served here when
    // no fiber can run, and by the kick hook while fibers keep running.
    m_pCarrier->Run([&] {
        ServeCommandRequests();
        return done();
    });
    ServeCommandRequests();
}

void CStageManager::WaitForAll(const std::vector<port::Event*>& events)
{
    // The one place where the command thread waits while stages run; every
    // event is set by a fiber of this carrier.
    size_t next = 0;
    DriveFibers([&] {
        while (next < events.size() && events[next]->IsSet())
            ++next;
        return next == events.size();
    });
}

void CStageManager::ReleaseStartedWorkers()
{
    // A released worker finds the run failed: its stage returns 3 unrun.
    SetFailed(true);
    ForEachStage(*this, [](int, int, CStage* stage) {
        if (stage->HasWorker())
            stage->GetReceiptLock().Set();
    });
}

void CStageManager::JoinWorkers()
{
    // Until every fiber has ended.
    DriveFibers([] { return false; });
}

void CStageManager::EndMonitor()
{
    if (!m_bMonitorStarted)
        return;
    m_bMonitorMustEnd.store(true);
    m_MonitorWake.Set();
    m_MonitorThread.Join();
}

void CStageManager::FreeLibraries()
{
    // Every worker has returned from its plug-in.
    ForEachStage(*this, [](int, int, CStage* stage) { stage->GetLibrary().Close(); });
}

int CStageManager::CallBeginStage(int pipeline, int stage)
{
    CStage* self = GetStage(pipeline, stage);
    const int index = self->GetPluginIndex();
    static const SStageDLL kNone;
    const SStageDLL& dll = index >= 0 && static_cast<size_t>(index) < m_Settings.m_StageDLLs.size()
                               ? m_Settings.m_StageDLLs[static_cast<size_t>(index)]
                               : kNone;
    port::DynamicLibrary& library = self->GetLibrary();
    BeginStageFn begin = nullptr;
    if (!dll.m_sFileName.empty() && library.Open(dll.m_sFolder + dll.m_sFileName))
        begin = library.Function<BeginStageFn>("BeginStage");
    if (begin == nullptr) {
        HostMessage(1020, MSG_ERROR, dll.m_sFolder.c_str(), dll.m_sFileName.c_str());
        return 3;
    }
    SStageHandle handle;
    handle.m_pStageManager = this;
    handle.m_nPipeline = pipeline;
    handle.m_nStage = stage;
    int rc = begin(&handle);
    if (rc != 0 && rc != 12)
        SetTrace(false);
    return rc;
}

bool CStageManager::InitHandshake(SStageHandle* handle)
{
    if (!handle->m_bParseResult)
        SetFailed(true);
    CStage* stage = GetStage(handle->GetPipeline(), handle->GetStage());
    stage->GetInitLock().Set();
    NotifyCommandThread();
    stage->GetReceiptLock().Wait();
    if (IsFailed())
        return false;
    stage->SetRunning();
    return true;
}

void CStageManager::SeverAtEnd(CStage* stage)
{
    std::lock_guard<std::mutex> guard(m_WiringLock);
    for (int i = 0; i < stage->GetInputStreamCount(); ++i) {
        CInStream* in = stage->GetInStream(i);
        if (in->IsConnected()) {
            if (CStage* writer = GetStage(in->GetPartnerPipeline(), in->GetPartnerStage()))
                writer->SeverOutput(in->GetPartnerStream());
            in->Sever();
        }
        WakeStage(in->GetPartnerPipeline(), in->GetPartnerStage());
    }
    for (int i = 0; i < stage->GetOutputStreamCount(); ++i) {
        COutStream* out = stage->GetOutStream(i);
        if (out->IsConnected()) {
            if (CStage* reader = GetStage(out->GetPartnerPipeline(), out->GetPartnerStage()))
                reader->SeverInput(out->GetPartnerStream());
            out->Sever();
        }
        WakeStage(out->GetPartnerPipeline(), out->GetPartnerStage());
    }
}

int CStageWorker::Run(int pipeline, int stage)
{
    CStageManager* manager = m_pManager;
    CStage* self = manager->GetStage(pipeline, stage);
    int rc;
    try {
        rc = manager->CallBeginStage(pipeline, stage);
    } catch (...) {
        rc = 3;
    }
    manager->RaiseReturnCode(static_cast<uint32_t>(rc));
    self->SetStatus(CStage::COMPLETE);
    self->SetEndTime(time(nullptr));
    // Whatever the stage returned: the run never waits for a stage that
    // ended before its handshake.
    self->GetInitLock().Set();
    manager->NotifyCommandThread();
    if (rc != 0 && rc != 12)
        manager->StopAll(CStageManager::STOP_FAILURE);
    else
        manager->SeverAtEnd(self);
    return rc;
}
