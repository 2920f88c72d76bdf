// The elastic stage through pipe: label networks whose streams wait for each
// other in turn stall without it and run with it, every output in order; it
// holds what its reader has not taken yet, and memory grows with that alone;
// an empty buffer costs no wake-ups; traced, each record shows once; the
// end of its input and the end of its reader each end it; a run that stops
// wakes both of its workers; a network it cannot save still stalls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/stage_table.h"
#include "tests/harness/pipe_runner.h"

namespace {

using ductest::Has;
using ductest::Lines;
using ductest::PipeRun;
using ductest::RunPipe;
using ductest::Sandbox;
using Records = std::vector<std::string>;

struct SNetworkCase {
    // The network, with HOLD where a copy has to wait: there `pass` takes
    // one record at a time and the network stalls; `elastic` lets it run.
    const char* network;
    Records records;
    std::vector<Records> outputs;  // out0, out1, ...
};

std::string WithHold(std::string network, const std::string& stage)
{
    for (size_t at = network.find("HOLD"); at != std::string::npos; at = network.find("HOLD", at))
        network.replace(at, 4, stage);
    return network;
}

TEST(ElasticStage, LetsNetworksRunThatStallWithoutIt)
{
    const SNetworkCase cases[] = {
        // spreado's second copy waits until mergo has drained input 0,
        // which waits for spreado's next record.
        {"(end ?) < in0 | s: spreado | m: mergo | > out0 ? s: | HOLD | m:", {"a", "b", "c"},
         {{"a", "b", "c", "a", "b", "c"}}},
        // deal's second record waits for mergo in the same way.
        {"(end ?) < in0 | d: deal | m: mergo | > out0 ? d: | HOLD | m:", {"1", "2", "3", "4", "5"},
         {{"1", "3", "5", "2", "4"}}},
        // lookup reads every master before a detail; spreado offers the
        // detail first.
        {"(end ?) < in0 | s: spreado | HOLD | l: lookup | > out0 ? s: | pass | l: | > out1", {"a", "b", "c"},
         {{"a", "a", "b", "b", "c", "c"}, {}}},
        // mergo drains the last copy first; the two before it wait.
        {"(end ?) < in0 | s: spreado | HOLD | m: mergo 2 1 0 | > out0 ? s: | HOLD | m: ? s: | pass | m:", {"x", "y"},
         {{"x", "y", "x", "y", "x", "y"}}},
    };
    for (const SNetworkCase& c : cases) {
        SCOPED_TRACE(c.network);
        const int outputs = static_cast<int>(c.outputs.size());
        ductest::NetRun stalled = ductest::RunNet(WithHold(c.network, "pass"), {c.records}, outputs);
        EXPECT_FALSE(stalled.run.result.timedOut);
        EXPECT_EQ(1005, stalled.rc) << stalled.err;
        ductest::NetRun ran = ductest::RunNet(WithHold(c.network, "elastic"), {c.records}, outputs);
        EXPECT_EQ(0, ran.rc) << ran.err;
        for (int i = 0; i < outputs; ++i)
            EXPECT_EQ(c.outputs[static_cast<size_t>(i)], ran.out[i]) << "out" << i;
    }
}

// Mergo drains the first copy while elastic holds every record of the second.
std::string HoldAll(long records, const std::string& length, const std::string& sink)
{
    return "(end ?) gen " + std::to_string(records) + " LEN " + length + " | s: spreado | m: mergo | " + sink +
           " ? s: | elastic | m:";
}

TEST(ElasticStage, HoldsManyRecordsAndWritesThemInOrder)
{
    const long count = 100000;
    Sandbox box;
    PipeRun run = RunPipe(box, HoldAll(count, "0", "> out"));
    ASSERT_EQ(0, run.rc) << run.result.err;
    const Records got = Lines(box.ReadFile("out"));
    ASSERT_EQ(static_cast<size_t>(2 * count), got.size());
    for (long i = 0; i < 2 * count; ++i)
        if (got[static_cast<size_t>(i)] != std::to_string(i % count + 1))
            FAIL() << "record " << i << " is " << got[static_cast<size_t>(i)];
}

TEST(ElasticStage, MemoryGrowsWithWhatItHoldsAlone)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer keeps freed memory and shadows what is used";
#endif
    // Records of 1,000 bytes: each 20,000 held are about 20 MB.
    const long step = 20000;
    const double stepKb = step * 1000.0 / 1024;
    auto peak = [](const std::string& spec) {
        Sandbox box;
        PipeRun run = RunPipe(box, spec);
        EXPECT_EQ(0, run.rc) << spec << "\n" << run.result.err;
        return static_cast<double>(run.result.peakKb);
    };
    const double holdOne = peak(HoldAll(step, "1000", "hole"));
    const double holdTwo = peak(HoldAll(2 * step, "1000", "hole"));
    // A reader that is always ready: each record is let go once written.
    const double passed = peak("gen " + std::to_string(2 * step) + " LEN 1000 | elastic | hole");
    const double idle = peak("gen 1 LEN 1000 | elastic | hole");
    EXPECT_GT(holdTwo - holdOne, 0.75 * stepKb) << holdOne << " " << holdTwo;
    EXPECT_LT(holdTwo - holdOne, 1.5 * stepKb) << holdOne << " " << holdTwo;
    EXPECT_LT(passed - idle, 0.5 * (holdTwo - idle)) << idle << " " << passed << " " << holdTwo;
}

TEST(ElasticStage, ItsWriterEndsBeforeItsReaderReads)
{
    // The reader waits before its first read: the writer has written every
    // record and ended by then, and the reader still gets them all in order.
    Sandbox box;
    PipeRun run = RunPipe(box, "gen 5 LOG log | elastic | script LOG log ; sleep 500 ; read 0 ; read 0 ; read 0 ;"
                               " read 0 ; read 0 ; read 0");
    ASSERT_EQ(0, run.rc) << run.result.err;
    const std::string log = box.ReadFile("log");
    const size_t written = log.find("gen done 5\n");
    const size_t firstRead = log.find("read 0 -> true 1\n");
    ASSERT_NE(std::string::npos, written) << log;
    ASSERT_NE(std::string::npos, firstRead) << log;
    EXPECT_LT(written, firstRead) << log;
    size_t at = firstRead;
    for (const char* expected : {"read 0 -> true 2\n", "read 0 -> true 3\n", "read 0 -> true 4\n",
                                 "read 0 -> true 5\n", "read 0 -> false\n"}) {
        const size_t next = log.find(expected, at);
        ASSERT_NE(std::string::npos, next) << expected << log;
        at = next;
    }
}

TEST(ElasticStage, WaitsForItsNextRecordWithoutLookingAgainAndAgain)
{
    // Two seconds with nothing to write: a stage that looked at its empty
    // buffer on a back-off would wake some two hundred times meanwhile.
    Sandbox box;
    PipeRun run = RunPipe(box, "script ; sleep 2000 ; out 0 late | elastic | > out");
    ASSERT_EQ(0, run.rc) << run.result.err;
    EXPECT_EQ("late\n", box.ReadFile("out"));
    // The whole process, its start and end and its monitor included.
    EXPECT_LT(run.result.waits, 60) << "voluntary context switches";
}

TEST(ElasticStage, ATracedRunShowsEachRecordTakenAndWrittenOnce)
{
    ductest::NetRun n = ductest::RunNet("(end ? TRACE ON) < in0 | s: spreado | m: mergo | > out0 ? s: | elastic | m:",
                                        {{"a", "b", "c"}}, 1);
    ASSERT_EQ(0, n.rc) << n.err;
    EXPECT_EQ(Records({"a", "b", "c", "a", "b", "c"}), n.out[0]);
    size_t peeked = 0;
    size_t written = 0;
    for (const std::string& line : Lines(n.err)) {
        peeked += Has(line, "Type:(ELASTIC): Peek ");
        written += Has(line, "Type:(ELASTIC): Write ");
    }
    EXPECT_EQ(3u, peeked) << n.err;
    EXPECT_EQ(3u, written) << n.err;
    size_t at = 0;
    for (const char* record : {"Write Record: 1, Stream: 0, Length: 1 bytes.\nData: >a<",
                               "Write Record: 2, Stream: 0, Length: 1 bytes.\nData: >b<",
                               "Write Record: 3, Stream: 0, Length: 1 bytes.\nData: >c<"}) {
        at = n.err.find(std::string("Type:(ELASTIC): ") + record, at);
        ASSERT_NE(std::string::npos, at) << record << "\n" << n.err;
    }
}

TEST(ElasticStage, EndsWhenItsReaderLeaves)
{
    // A writer that never ends on its own: the stage ends once its reader
    // has gone, drops what it holds, and its writer sees a write refused.
    Sandbox box;
    PipeRun run = RunPipe(box, "gen forever LOG log | elastic | take 3 | > out");
    EXPECT_FALSE(run.result.timedOut);
    EXPECT_EQ(0, run.rc) << run.result.err;
    EXPECT_EQ((Records{"1", "2", "3"}), Lines(box.ReadFile("out")));
    EXPECT_TRUE(Has(box.ReadFile("log"), "gen refused")) << run.result.err;
}

TEST(ElasticStage, AnInputAtEndOfFileAtOnceWritesNothing)
{
    ductest::NetRun n = ductest::RunNet("< in0 | elastic | > out0", {Records{}}, 1);
    EXPECT_EQ(0, n.rc) << n.err;
    EXPECT_EQ(Records(), n.out[0]);
}

TEST(ElasticStage, ARunThatStopsWakesBothWorkers)
{
    // The reader fails without reading: the run stops while one worker
    // waits to write and the other takes records as fast as they come.
    Sandbox box;
    PipeRun run = RunPipe(box, "gen forever | elastic | script ; sleep 200 ; rc 8");
    EXPECT_FALSE(run.result.timedOut);
    EXPECT_EQ(8, run.rc) << run.result.err;
}

TEST(ElasticStage, ANetworkItCannotSaveStillStalls)
{
    // The stage waits for the record its reader writes only after reading.
    Sandbox box;
    PipeRun run = RunPipe(box, "a: script ; readany ; out 0 z | elastic | a:");
    EXPECT_FALSE(run.result.timedOut);
    EXPECT_EQ(1005, run.rc) << run.result.err;
    EXPECT_TRUE(Has(run.result.err, "Stall")) << run.result.err;
}

TEST(ElasticStage, RefusedOperands)
{
    stagetable::CheckRefusals("elastic", {
                                             {"x", 2033, "2033IE: Unexpected argument: 'x'."},
                                             {"1 2", 2033, "2033IE: Unexpected argument: '1 2'."},
                                         });
}

TEST(ElasticStage, RefusedStreams)
{
    struct Case {
        const char* spec;
        long long rc;
        const char* message;
    };
    const Case cases[] = {
        {"elastic | > out0", 1024, "Type(ELASTIC): The stage requires a primary input stream."},
        {"< in0 | elastic", 1026, "Type(ELASTIC): The stage requires a primary output stream."},
        {"(end ?) < in0 | e: elastic | > out0 ? < in0 | e:", 1025, "Type(ELASTIC) allows: 1 input stream(s)"},
        {"(end ?) < in0 | e: elastic | > out0 ? e: | > out1", 1027, "Type(ELASTIC) allows: 1 output stream(s)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        ductest::NetRun n = ductest::RunNet(c.spec, {Records{"a", "b"}}, 2);
        EXPECT_EQ(c.rc, n.rc) << n.err;
        EXPECT_TRUE(Has(n.err, c.message)) << n.err;
        EXPECT_EQ(Records(), n.out[0]);
    }
}

}  // namespace
