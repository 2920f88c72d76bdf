// The stop step and the stall monitor's signature, on stages driven by test
// threads.
#include <atomic>

#include "engine/workers.h"
#include "port/waker.h"
#include "stagebench.h"

namespace {

using stagebench::Bench;

TEST(Stop, RunsOnceAndOnlyAFailureRaisesTheReturnCode)
{
    Bench end;
    end.AddPipeline(2);
    end.Wire();
    end.m.StopAll(CStageManager::STOP_TRACE_END);
    EXPECT_TRUE(end.m.IsStopping());
    EXPECT_EQ(0u, end.m.GetReturnCode());
    // A failure after the trace's End changes nothing more.
    end.m.StopAll(CStageManager::STOP_FAILURE);
    EXPECT_EQ(0u, end.m.GetReturnCode());

    Bench failure;
    failure.AddPipeline(2);
    failure.Wire();
    failure.m.RaiseReturnCode(8);
    failure.m.StopAll(CStageManager::STOP_FAILURE);
    EXPECT_EQ(8u, failure.m.GetReturnCode());
    Bench plain;
    plain.AddPipeline(1);
    plain.Wire();
    plain.m.StopAll(CStageManager::STOP_FAILURE);
    EXPECT_EQ(3u, plain.m.GetReturnCode());
}

TEST(Stop, WakesEveryWaitingStageWithEndOfFile)
{
    Bench b;
    b.AddPipeline(2);                 // 0.0 writes, 0.1 never reads
    b.AddPipeline(2);                 // 1.1 reads, 1.0 never writes
    b.AddPipeline(1);                 // 2.0 reads any of its inputs
    b.AddPipeline(1);
    b.Reference(2, 0, 3, 0, 1);       // 3.0 writes into 2.0, never does
    b.Wire();
    std::atomic<int> ended{0};
    CProcess* writer = b.Stage(0, 0);
    CProcess* reader = b.Stage(1, 1);
    CProcess* anyReader = b.Stage(2, 0);
    b.Start([&] {
        std::string record = "never taken";
        EXPECT_FALSE(b.m.Output(writer, 0, &record));
        ++ended;
    });
    b.Start([&] {
        std::string record;
        EXPECT_FALSE(b.m.ReadTo(reader, 0, &record));
        ++ended;
    });
    b.Start([&] {
        std::string record;
        EXPECT_EQ(-1, b.m.PeekToAny(anyReader, &record));
        ++ended;
    });
    ASSERT_TRUE(Bench::Eventually([&] {
        return b.m.GetStage(0, 0)->GetStatus() == CStage::WRITE_PENDING &&
               b.m.GetStage(1, 1)->GetStatus() == CStage::READ_PENDING &&
               b.m.GetStage(2, 0)->GetStatus() == CStage::READ_PENDING;
    }));
    b.m.StopAll(CStageManager::STOP_FAILURE);
    b.Join();
    EXPECT_EQ(3, ended.load());
    // Severed states only; the open counts stay as they were.
    EXPECT_FALSE(b.m.GetStage(0, 1)->GetInStream(0)->IsConnected());
    EXPECT_EQ(1, b.m.GetStage(0, 1)->GetOpenInputCount());
}

TEST(Stop, SignalsRegisteredWakersAlsoOnesRegisteredAfterIt)
{
    Bench b;
    b.AddPipeline(1);
    b.Wire();
    port::Waker before, gone, after;
    b.m.RegisterWaker(&before);
    b.m.RegisterWaker(&gone);
    b.m.UnregisterWaker(&gone);
    b.m.StopAll(CStageManager::STOP_FAILURE);
    EXPECT_TRUE(before.IsSignalled());
    EXPECT_FALSE(gone.IsSignalled());
    b.m.RegisterWaker(&after);
    EXPECT_TRUE(after.IsSignalled());
    b.m.UnregisterWaker(&before);
    b.m.UnregisterWaker(&after);
}

TEST(Stop, StreamsWiredAfterTheStopStaySevered)
{
    Bench b;
    b.AddPipeline(2);
    b.AddPipeline(2);
    b.Reference(0, 1, 1, 0, 1);  // 1.0 writes into a new input of 0.1
    CManagerTestAccess::Wire(b.m, 0, 0);
    CManagerTestAccess::Wire(b.m, 0, 1);
    b.m.StopAll(CStageManager::STOP_FAILURE);
    CManagerTestAccess::Wire(b.m, 1, 0);
    CManagerTestAccess::Wire(b.m, 1, 1);
    for (int p = 0; p < 2; ++p)
        for (int s = 0; s < 2; ++s) {
            CStage* stage = b.m.GetStage(p, s);
            for (int i = 0; i < stage->GetInputStreamCount(); ++i)
                EXPECT_FALSE(stage->GetInStream(i)->IsConnected()) << p << "." << s << " input " << i;
            for (int i = 0; i < stage->GetOutputStreamCount(); ++i)
                EXPECT_FALSE(stage->GetOutStream(i)->IsConnected()) << p << "." << s << " output " << i;
        }
    EXPECT_EQ(2, b.m.GetStage(0, 1)->GetInputStreamCount());
}

TEST(StallSignature, ActiveStageHidesTheRestAndNumbersNeverRunTogether)
{
    Bench b;
    b.AddPipeline(12);
    for (int s = 0; s < 12; ++s)
        b.m.GetStage(0, s)->SetStatus(CStage::COMPLETE);
    bool active = true;
    EXPECT_EQ("", CMonitorWorker::Signature(&b.m, &active));
    EXPECT_FALSE(active);

    // One read and 23 writes against 12 reads and 3 writes: glued together
    // both would read 012123.
    auto pending = [](int reads, int writes) {
        Bench other;
        other.AddPipeline(2);
        other.m.GetStage(0, 0)->SetStatus(CStage::COMPLETE);
        CStage* stage = other.m.GetStage(0, 1);
        stage->SetStatus(CStage::READ_PENDING);
        for (int i = 0; i < reads; ++i)
            stage->SetCurrentInput(0);
        for (int i = 0; i < writes; ++i)
            stage->SetCurrentOutput(0);
        bool busy = true;
        std::string signature = CMonitorWorker::Signature(&other.m, &busy);
        EXPECT_FALSE(busy);
        return signature;
    };
    EXPECT_FALSE(pending(1, 23).empty());
    EXPECT_NE(pending(1, 23), pending(12, 3));
    EXPECT_EQ(pending(12, 3), pending(12, 3));

    b.m.GetStage(0, 5)->SetStatus(CStage::ACTIVE);
    EXPECT_EQ("", CMonitorWorker::Signature(&b.m, &active));
    EXPECT_TRUE(active);
}

}  // namespace
