// The record calls between stages: what each call returns, what it counts,
// and what it leaves the writer and reader doing. Each case runs its stages
// on fibers of one carrier, as a run does, and on plain threads, which a
// stage may start of its own.
#include <atomic>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "port/fiber.h"
#include "stagebench.h"

namespace {

using namespace std::chrono_literals;
using stagebench::Bench;
using stagebench::Drive;

class HandOff : public ::testing::TestWithParam<Drive> {};

INSTANTIATE_TEST_SUITE_P(On, HandOff, ::testing::Values(Drive::Fibers, Drive::Threads),
                         [](const auto& info) { return std::string(stagebench::DriveName(info.param)); });

TEST_P(HandOff, ReadCopiesTheRecordAndCountsBothSides)
{
    Bench b(GetParam());
    b.AddPipeline(2);
    b.Wire();
    CProcess* writer = b.Stage(0, 0);
    CProcess* reader = b.Stage(0, 1);
    // Counted bytes: empty records and NULs pass as they are. Then every
    // length up to past the short copies', growing and shrinking the
    // reader's buffer, each byte telling its place.
    std::vector<std::string> sent = {"one", "", std::string("a\0b", 3), "last", "x"};
    for (int round = 0; round < 2; ++round)
        for (size_t n = 0; n <= 40; ++n) {
            const size_t length = round == 0 ? n : 40 - n;
            std::string record;
            for (size_t i = 0; i < length; ++i)
                record += static_cast<char>('A' + (i + length) % 58);
            sent.push_back(record);
        }
    std::vector<std::string> got;
    b.Start([&] {
        for (std::string record : sent)
            EXPECT_TRUE(b.m.Output(writer, 0, &record));
    });
    b.Start([&] {
        std::string record;
        for (size_t i = 0; i < sent.size(); ++i) {
            EXPECT_TRUE(b.m.ReadTo(reader, 0, &record));
            got.push_back(record);
        }
    });
    b.Join();
    EXPECT_EQ(sent, got);
    CStage* w = b.m.GetStage(0, 0);
    CStage* r = b.m.GetStage(0, 1);
    const int count = static_cast<int>(sent.size());
    EXPECT_EQ(count, w->GetWriteCount());
    EXPECT_EQ(count, r->GetReadCount());
    EXPECT_EQ(0, w->GetCurrentOutput());
    EXPECT_EQ(0, r->GetCurrentInput());
    EXPECT_EQ(count, w->GetOutStream(0)->GetRecordCount());
    EXPECT_EQ(count, r->GetInStream(0)->GetRecordCount());
    EXPECT_EQ(CStage::ACTIVE, w->GetStatus());
    EXPECT_EQ(CStage::ACTIVE, r->GetStatus());
}

TEST_P(HandOff, AStreamSeveredBeforeItsConnectionIsBoundStaysEnded)
{
    // The stop step may sever a stream after the wiring and before the run
    // binds its connection: both ends then see end of file at once.
    Bench b(GetParam());
    b.AddPipeline(2);
    CManagerTestAccess::Wire(b.m, 0, 0);
    CManagerTestAccess::Wire(b.m, 0, 1);
    b.m.GetStage(0, 1)->GetInStream(0)->Sever();
    b.m.BindStreams(0, 0);
    b.m.BindStreams(0, 1);
    CProcess* writer = b.Stage(0, 0);
    CProcess* reader = b.Stage(0, 1);
    b.Start([&] {
        std::string record = "never";
        EXPECT_FALSE(b.m.Output(writer, 0, &record));
    });
    b.Start([&] {
        std::string record;
        EXPECT_FALSE(b.m.ReadTo(reader, 0, &record));
    });
    b.Join();
    EXPECT_EQ(0, b.m.GetStage(0, 0)->GetOutStream(0)->GetRecordCount());
}

TEST_P(HandOff, PeekHoldsTheWriterUntilTheRelease)
{
    Bench b(GetParam());
    b.AddPipeline(2);
    b.Wire();
    CProcess* writer = b.Stage(0, 0);
    CProcess* reader = b.Stage(0, 1);
    std::atomic<bool> returned{false};
    b.Start([&] {
        std::string record = "held";
        EXPECT_TRUE(b.m.Output(writer, 0, &record));
        returned = true;
    });
    b.Start([&] {
        std::string got;
        ASSERT_TRUE(b.m.PeekTo(reader, 0, &got));
        EXPECT_EQ("held", got);
        // The writer stays in its offer however long the reader takes.
        Bench::Pause(100ms);
        EXPECT_FALSE(returned.load());
        EXPECT_EQ(CStage::WRITE_PENDING, b.m.GetStage(0, 0)->GetStatus());
        EXPECT_TRUE(b.m.IsInputPartnerWaiting(reader, 0));
        EXPECT_TRUE(b.m.ReleaseInput(reader, 0));
    });
    b.Join();
    EXPECT_TRUE(returned.load());
    EXPECT_FALSE(b.m.IsInputPartnerWaiting(reader, 0));
}

TEST_P(HandOff, AReleaseWithNothingTakenLeavesTheNextOfferAlone)
{
    Bench b(GetParam());
    b.AddPipeline(2);
    b.Wire();
    CProcess* writer = b.Stage(0, 0);
    CProcess* reader = b.Stage(0, 1);
    // Released twice before anything was offered: the writer's offer still
    // waits for its reader and is taken.
    EXPECT_TRUE(b.m.ReleaseInput(reader, 0));
    EXPECT_TRUE(b.m.ReleaseInput(reader, 0));
    std::atomic<bool> returned{false};
    b.Start([&] {
        std::string record = "kept";
        EXPECT_TRUE(b.m.Output(writer, 0, &record));
        returned = true;
    });
    b.Start([&] {
        ASSERT_TRUE(Bench::Eventually([&] { return b.m.IsInputPartnerWaiting(reader, 0); }));
        Bench::Pause(50ms);
        EXPECT_FALSE(returned.load());
        std::string got;
        EXPECT_TRUE(b.m.ReadTo(reader, 0, &got));
        EXPECT_EQ("kept", got);
    });
    b.Join();
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(1, b.m.GetStage(0, 1)->GetInStream(0)->GetRecordCount());
}

TEST_P(HandOff, CallsOnMissingOrEndedStreams)
{
    Bench b(GetParam());
    b.AddPipeline(2);
    b.Wire();
    CProcess* writer = b.Stage(0, 0);
    CProcess* reader = b.Stage(0, 1);
    std::string record = "x";
    // Streams that were never connected or do not exist: at once, nothing counted.
    EXPECT_FALSE(b.m.Output(reader, 0, &record));
    EXPECT_FALSE(b.m.Output(writer, 1, &record));
    EXPECT_FALSE(b.m.ReadTo(writer, 0, &record));
    EXPECT_FALSE(b.m.PeekTo(reader, 7, &record));
    EXPECT_FALSE(b.m.ReleaseInput(writer, 0));
    EXPECT_EQ(-1, b.m.PeekToAny(writer, &record));
    EXPECT_FALSE(b.m.IsOutputPartnerWaiting(reader, 0));
    EXPECT_EQ(0, b.m.GetStage(0, 1)->GetWriteCount());
    EXPECT_EQ(0, b.m.GetStage(0, 0)->GetReadCount());

    // A reader that severs while its writer waits: the offer was not taken.
    std::atomic<bool> result{true};
    b.Start([&] {
        std::string r = "lost";
        result = b.m.Output(writer, 0, &r);
    });
    b.Start([&] {
        ASSERT_TRUE(Bench::Eventually([&] { return b.m.GetStage(0, 0)->GetStatus() == CStage::WRITE_PENDING; }));
        b.m.SeverInput(reader, 0);
    });
    b.Join();
    EXPECT_FALSE(result.load());
    EXPECT_FALSE(b.m.ReadTo(reader, 0, &record));
    EXPECT_FALSE(b.m.Output(writer, 0, &record));
    // Severing one end lowers only the open count of the side that severed.
    EXPECT_EQ(0, b.m.GetStage(0, 1)->GetOpenInputCount());
    EXPECT_EQ(1, b.m.GetStage(0, 0)->GetOpenOutputCount());
}

TEST_P(HandOff, WriterSeveringWakesAWaitingReader)
{
    Bench b(GetParam());
    b.AddPipeline(2);
    b.Wire();
    CProcess* writer = b.Stage(0, 0);
    CProcess* reader = b.Stage(0, 1);
    std::atomic<int> calls{0};
    b.Start([&] {
        std::string record;
        EXPECT_FALSE(b.m.ReadTo(reader, 0, &record));
        EXPECT_FALSE(b.m.ReadTo(reader, 0, &record));
        calls = 2;
    });
    b.Start([&] {
        ASSERT_TRUE(Bench::Eventually([&] { return b.m.IsOutputPartnerWaiting(writer, 0); }));
        b.m.SeverOutput(writer, 0);
    });
    b.Join();
    EXPECT_EQ(2, calls.load());
}

TEST_P(HandOff, RecordOfTheMaximumLengthPassesOneByteMoreStops)
{
    Bench b(4096, GetParam());
    b.AddPipeline(2);
    b.Wire();
    CProcess* writer = b.Stage(0, 0);
    CProcess* reader = b.Stage(0, 1);
    std::string got;
    std::string fits(4096, 'f');
    b.Start([&] { EXPECT_TRUE(b.m.ReadTo(reader, 0, &got)); });
    b.Start([&] { EXPECT_TRUE(b.m.Output(writer, 0, &fits)); });
    b.Join();
    EXPECT_EQ(fits, got);
    EXPECT_FALSE(b.m.IsStopping());

    // Refused before it is offered: no reader needed.
    std::string over(4097, 'o');
    EXPECT_FALSE(b.m.Output(writer, 0, &over));
    EXPECT_TRUE(b.m.IsStopping());
    EXPECT_EQ(2072u, b.m.GetReturnCode());
    EXPECT_FALSE(b.m.GetStage(0, 1)->GetInStream(0)->IsConnected());
    EXPECT_EQ(1, b.m.GetStage(0, 0)->GetOutStream(0)->GetRecordCount());
}

// Three writers into one reader: pipeline 0 is the reader, 1-3 the writers.
void BuildFanIn(Bench& b, int writers)
{
    b.AddPipeline(1);
    for (int w = 1; w <= writers; ++w) {
        b.AddPipeline(1);
        b.Reference(0, 0, w, 0, 1);
    }
    b.Wire();
}

TEST_P(HandOff, AnyInputTakesTheEarliestOffer)
{
    Bench b(GetParam());
    BuildFanIn(b, 3);
    CProcess* reader = b.Stage(0, 0);
    ASSERT_EQ(4, b.m.GetStage(0, 0)->GetInputStreamCount());  // input 0 unconnected
    auto pending = [&b](int w) {
        return Bench::Eventually([&b, w] { return b.m.GetStage(w, 0)->GetStatus() == CStage::WRITE_PENDING; });
    };
    // Offers in the order pipeline 3, 1, 2, each made once the one before
    // it waits.
    int before = 0;
    for (int w : {3, 1, 2}) {
        CProcess* writer = b.Stage(w, 0);
        b.Start([&b, &pending, writer, w, before] {
            if (before != 0) {
                ASSERT_TRUE(pending(before));
            }
            std::string record = "from" + std::to_string(w);
            EXPECT_TRUE(b.m.Output(writer, 0, &record));
        });
        before = w;
    }
    b.Start([&] {
        ASSERT_TRUE(pending(2));
        std::string got;
        EXPECT_EQ(3, b.m.PeekToAny(reader, &got));
        EXPECT_EQ("from3", got);
        EXPECT_TRUE(b.m.ReleaseInput(reader, 3));
        EXPECT_TRUE(b.m.ReadToAny(reader, &got));
        EXPECT_EQ("from1", got);
        EXPECT_TRUE(b.m.ReadToAny(reader, &got));
        EXPECT_EQ("from2", got);
    });
    b.Join();
    EXPECT_EQ(CStage::ANY_INPUT, b.m.GetStage(0, 0)->GetCurrentInput());
}

TEST_P(HandOff, AnyInputDropsAnInputWhoseWriterHasGone)
{
    Bench b(GetParam());
    BuildFanIn(b, 2);
    CProcess* reader = b.Stage(0, 0);
    CProcess* second = b.Stage(2, 0);
    // The first writer's end is gone while the reader's end still shows connected.
    CStage* first = b.m.GetStage(1, 0);
    first->GetOutStream(0)->Sever();
    b.m.GetStage(0, 0)->Wake();
    std::atomic<bool> waiting{false};
    b.Start([&] {
        std::string got;
        waiting = true;
        EXPECT_TRUE(b.m.ReadToAny(reader, &got));
        EXPECT_EQ("late", got);
        // The last connected input ends: only now end of file.
        EXPECT_FALSE(b.m.ReadToAny(reader, &got));
    });
    b.Start([&] {
        ASSERT_TRUE(Bench::Eventually([&] { return b.m.IsOutputPartnerWaiting(second, 0); }));
        std::string record = "late";
        EXPECT_TRUE(b.m.Output(second, 0, &record));
        b.m.SeverOutput(second, 0);
    });
    b.Join();
}

TEST_P(HandOff, ReaderCopyIsWholeBeforeTheWriterMayChangeItsRecord)
{
    // The stop step wakes the writer at any moment, also while its reader
    // copies; the writer overwrites its record the moment Output returns. The
    // reader copies from the writer's own string: a long copy takes long
    // enough to be caught in the middle, a short one comes often. The stop
    // comes from another thread, as the monitor's or an interrupt's does.
    std::mt19937 random(7);
    for (const size_t size : {size_t{1} << 20, size_t{60}}) {
        for (int round = 0; round < 300; ++round) {
            SCOPED_TRACE(size);
            Bench b(size, GetParam());
            b.AddPipeline(2);
            b.Wire();
            CProcess* writer = b.Stage(0, 0);
            CProcess* reader = b.Stage(0, 1);
            b.Start([&] {
                std::string record(size, 'a');
                for (char fill = 'a'; b.m.Output(writer, 0, &record); fill = fill == 'z' ? 'a' : fill + 1)
                    record.assign(size, fill == 'z' ? 'a' : static_cast<char>(fill + 1));
                record.assign(size, '!');
            });
            b.Start([&] {
                std::string got;
                while (b.m.PeekTo(reader, 0, &got)) {
                    EXPECT_EQ(std::string::npos, got.find_first_not_of(got[0])) << "a torn copy";
                    if (!b.m.ReleaseInput(reader, 0))
                        break;
                }
            });
            const auto delay = std::chrono::microseconds(random() % 2000);
            std::thread stopper([&b, delay] {
                std::this_thread::sleep_for(delay);
                b.m.StopAll(CStageManager::STOP_FAILURE);
            });
            b.Join();
            stopper.join();
        }
    }
}

TEST_P(HandOff, ChainPassesEveryRecordInOrder)
{
    constexpr int kStages = 6;
    constexpr int kRecords = 3000;
    Bench b(GetParam());
    b.AddPipeline(kStages);
    b.Wire();
    CProcess* source = b.Stage(0, 0);
    std::vector<CProcess*> passes;
    for (int s = 1; s < kStages - 1; ++s)
        passes.push_back(b.Stage(0, s));
    CProcess* sink = b.Stage(0, kStages - 1);
    b.Start([&] {
        std::string record;
        for (int i = 0; i < kRecords; ++i) {
            record = std::to_string(i);
            ASSERT_TRUE(b.m.Output(source, 0, &record));
        }
        b.m.SeverOutput(source, 0);
    });
    for (CProcess* pass : passes) {
        b.Start([&b, pass] {
            std::string record;
            while (b.m.PeekTo(pass, 0, &record)) {
                if (!b.m.Output(pass, 0, &record))
                    break;
                b.m.ReleaseInput(pass, 0);
            }
            b.m.SeverOutput(pass, 0);
        });
    }
    std::vector<std::string> got;
    b.Start([&] {
        std::string record;
        while (b.m.ReadTo(sink, 0, &record))
            got.push_back(record);
    });
    b.Join();
    ASSERT_EQ(static_cast<size_t>(kRecords), got.size());
    for (int i = 0; i < kRecords; ++i)
        ASSERT_EQ(std::to_string(i), got[static_cast<size_t>(i)]);
}

// The middle stage of a chain of three waits twice at once: one side for a
// record, the other for its reader. Each body is one side or its partner;
// readAt and writtenAt tell in which order the two sides got through.
struct STwoWaits {
    Bench b;
    CProcess* source;
    CProcess* middle;
    CProcess* sink;
    std::atomic<int> through{0};
    std::atomic<int> readAt{0};
    std::atomic<int> writtenAt{0};
    std::function<void()> reading = [this] {
        std::string record;
        EXPECT_TRUE(b.m.ReadTo(middle, 0, &record));
        EXPECT_EQ("in", record);
        readAt = ++through;
    };
    std::function<void()> writing = [this] {
        std::string record = "out";
        EXPECT_TRUE(b.m.Output(middle, 0, &record));
        writtenAt = ++through;
    };
    std::function<void()> wakeReader = [this] {
        std::string record = "in";
        EXPECT_TRUE(b.m.Output(source, 0, &record));
    };
    std::function<void()> wakeWriter = [this] {
        std::string got;
        EXPECT_TRUE(b.m.ReadTo(sink, 0, &got));
        EXPECT_EQ("out", got);
    };
    STwoWaits()
    {
        b.AddPipeline(3);
        b.Wire();
        source = b.Stage(0, 0);
        middle = b.Stage(0, 1);
        sink = b.Stage(0, 2);
    }
};

TEST(HandOffThreads, TwoThreadsOfOneStageWaitAtOnce)
{
    // Whichever thread of the middle stage began to wait last, each is woken
    // by its own partner.
    for (bool readerFirst : {true, false}) {
        SCOPED_TRACE(readerFirst ? "the reading thread waits first" : "the writing thread waits first");
        STwoWaits w;
        // As a stage's own fiber does before it starts its threads.
        ASSERT_NE(nullptr, w.b.m.GetProcessStage(w.middle));
        w.b.Start(readerFirst ? w.reading : w.writing);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        w.b.Start(readerFirst ? w.writing : w.reading);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // The partner of the thread that waited first acts first.
        w.b.Start(readerFirst ? w.wakeReader : w.wakeWriter);
        EXPECT_TRUE(Bench::Eventually([&] { return (readerFirst ? w.readAt : w.writtenAt) != 0; }));
        w.b.Start(readerFirst ? w.wakeWriter : w.wakeReader);
        EXPECT_TRUE(Bench::Eventually([&] { return (readerFirst ? w.writtenAt : w.readAt) != 0; }));
        w.b.Join();
    }
}

TEST(HandOffFibers, TwoFibersOfOneStageWaitAtOnce)
{
    // The same with fibers of the middle stage on one carrier: each side is
    // woken by its own partner only.
    for (bool readerFirst : {true, false}) {
        SCOPED_TRACE(readerFirst ? "the reading fiber waits first" : "the writing fiber waits first");
        STwoWaits w;
        // As the stage's worker does before it starts fibers of its own.
        w.b.m.GetProcessStage(w.middle)->SetSideFibers();
        port::Carrier carrier;
        // Fibers run in the order made, each until it waits.
        for (auto* body : readerFirst ? std::vector{&w.reading, &w.writing, &w.wakeReader, &w.wakeWriter}
                                      : std::vector{&w.writing, &w.reading, &w.wakeWriter, &w.wakeReader})
            ASSERT_EQ(0, carrier.Spawn(*body));
        carrier.Run([] { return true; });
        EXPECT_EQ(readerFirst ? 1 : 2, w.readAt.load());
        EXPECT_EQ(readerFirst ? 2 : 1, w.writtenAt.load());
        // A fiber left waiting is freed by the stop step, so the test ends.
        w.b.m.StopAll(CStageManager::STOP_FAILURE);
        carrier.Run();
    }
}

}  // namespace
