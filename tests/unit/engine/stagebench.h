#pragma once
// Stages of a manager driven by the test itself: pipelines are built and
// wired as the run wires them, and each stage's record calls are made from
// bodies of the test, without plug-ins: on threads of their own, or on
// fibers of one carrier that the test's thread drives, as a run does.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "engine/process.h"
#include "engine/stagemanager.h"
#include "port/carrierwait.h"
#include "port/fiber.h"
#include "tests/unit/carrierrun.h"

class CManagerTestAccess {
public:
    static void SetMaxRecordSize(CStageManager& m, unsigned size) { m.m_nMaxRecordSize = size; }
    static void Wire(CStageManager& m, int pipeline, int stage) { m.WireStage(pipeline, stage); }
    static void AddLabel(CStageManager& m, const CStageManager::m_Label& label) { m.m_Labels.push_back(label); }
    static void SetDumpPrefix(CStageManager& m, const std::string& prefix) { m.m_sDumpPrefix = prefix; }
    static void AddSource(CStageManager& m, const std::string& text) { m.m_SpecSources.push_back(text); }
    static void AddPlugin(CStageManager& m, const std::string& name)
    {
        SStageDLL dll;
        dll.m_Names.push_back(name);
        m.m_Settings.m_StageDLLs.push_back(dll);
        m.m_Settings.m_nStageDLLCount = static_cast<int>(m.m_Settings.m_StageDLLs.size());
    }
};

namespace stagebench {

// A stage object as a plug-in would build it, with nothing of its own.
class CBareStage : public CProcess {
public:
    explicit CBareStage(SStageHandle* handle) : CProcess(handle) {}
    bool ParseArguments() override { return true; }
    int Run() override { return 0; }
};

// Bounds a hang, not a speed: a loaded machine wakes waiting stages late.
inline constexpr auto kLimit = std::chrono::seconds(90);

// What runs the bodies of Bench::Start.
enum class Drive { Threads, Fibers };

inline const char* DriveName(Drive drive)
{
    return drive == Drive::Fibers ? "Fibers" : "Threads";
}

// One manager with its pipelines; Stage(p, s) is the stage object to make
// record calls as stage s of pipeline p.
class Bench {
public:
    explicit Bench(unsigned maxRecordLength = 65536, Drive drive = Drive::Threads) : m_Drive(drive)
    {
        CManagerTestAccess::SetMaxRecordSize(m, maxRecordLength + 1);
    }
    explicit Bench(Drive drive, unsigned maxRecordLength = 65536) : Bench(maxRecordLength, drive) {}

    // A pipeline of `stages` stages; returns its number.
    int AddPipeline(int stages, const char* type = "bare")
    {
        int p = m.AddPipeline(new CStageManager::SPipeline);
        for (int s = 0; s < stages; ++s)
            m.AddStage(p, 0, type, false, "");
        return p;
    }

    // A label defined at (dp, ds) and referenced by (p, s) on `side`.
    void Reference(int dp, int ds, int p, int s, int side)
    {
        CStageManager::m_Label definition;
        definition.m_nPipeline = dp;
        definition.m_nStage = ds;
        definition.m_sName = "x";
        CManagerTestAccess::AddLabel(m, definition);
        CStageManager::m_Label reference = definition;
        reference.m_nPipeline = p;
        reference.m_nStage = s;
        reference.m_bReference = true;
        reference.m_nDefinition = 0;
        reference.m_nSide = side;
        CManagerTestAccess::AddLabel(m, reference);
    }

    // Wires every stage as the run does and binds the connections.
    void Wire()
    {
        for (int p = 0; p < m.GetPipelineCount(); ++p)
            for (int s = 0; s < m.GetStageCount(p); ++s)
                CManagerTestAccess::Wire(m, p, s);
        for (int p = 0; p < m.GetPipelineCount(); ++p)
            for (int s = 0; s < m.GetStageCount(p); ++s)
                m.BindStreams(p, s);
    }

    CProcess* Stage(int p, int s)
    {
        for (auto& stage : m_Stages)
            if (stage->GetPipeline() == p && stage->GetStageNumber() == s)
                return stage.get();
        SStageHandle handle;
        handle.m_pStageManager = &m;
        handle.m_nPipeline = p;
        handle.m_nStage = s;
        m_Stages.push_back(std::make_unique<CBareStage>(&handle));
        return m_Stages.back().get();
    }

    // Runs `body` on a thread of its own, or makes it a fiber that Join()
    // drives; Join() waits for every body.
    void Start(std::function<void()> body)
    {
        if (m_Drive == Drive::Threads) {
            m_Threads.push_back(std::async(std::launch::async, std::move(body)));
            return;
        }
        if (m_pCarrier == nullptr)
            m_pCarrier = std::make_unique<port::Carrier>();
        ASSERT_EQ(0, m_pCarrier->Spawn(std::move(body)));
    }

    // Drives the fibers until each has ended, and joins every thread; a body
    // that is still blocked at the limit fails the test, and the stop step
    // then frees it so the test ends all the same.
    void Join()
    {
        if (m_pCarrier != nullptr)
            ductest::RunCarrierWithin(*m_pCarrier, kLimit, [this] { m.StopAll(CStageManager::STOP_FAILURE); });
        const auto deadline = std::chrono::steady_clock::now() + kLimit;
        for (auto& t : m_Threads) {
            if (t.wait_until(deadline) != std::future_status::ready) {
                ADD_FAILURE() << "a stage thread is still blocked at the time limit";
                m.StopAll(CStageManager::STOP_FAILURE);
            }
            t.get();
        }
        m_Threads.clear();
    }

    // Waits (bounded) until `done` holds; on a fiber the others run meanwhile.
    static bool Eventually(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + kLimit;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            port::SleepFor(std::chrono::microseconds(200));
        }
        return true;
    }

    // As long as `span`; on a fiber the others run meanwhile.
    static void Pause(std::chrono::milliseconds span) { port::SleepFor(span); }

    ~Bench() { Join(); }

    CStageManager m;

private:
    const Drive m_Drive;
    std::vector<std::unique_ptr<CProcess>> m_Stages;
    std::vector<std::future<void>> m_Threads;
    std::unique_ptr<port::Carrier> m_pCarrier;
};

}  // namespace stagebench
