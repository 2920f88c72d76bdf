// The take and drop stages through pipe: FIRST, LAST and ALL on both
// outputs, the runs that end without reading, take stopping once it has its
// records, the order in which LAST writes, and the refused operands.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/stage_table.h"
#include "tests/harness/pipe_runner.h"

namespace {

using ductest::Has;
using ductest::PipeRun;
using ductest::RunPipe;
using ductest::Sandbox;

TEST(TakeDropSelect, FirstLastAllOnBothOutputs)
{
    stagetable::CheckRouted({
        {"take", {"a", "b", "c"}, {"a"}, {"b", "c"}},
        {"take 2", {"a", "b", "c"}, {"a", "b"}, {"c"}},
        {"take FIRST 2", {"a", "b", "c"}, {"a", "b"}, {"c"}},
        {"take first", {"a", "b", "c"}, {"a"}, {"b", "c"}},
        {"take 5", {"a", "b", "c"}, {"a", "b", "c"}, {}},
        {"take 0", {"a", "b", "c"}, {}, {"a", "b", "c"}},
        {"take LAST 2", {"a", "b", "c"}, {"b", "c"}, {"a"}},
        {"take last", {"a", "b", "c"}, {"c"}, {"a", "b"}},
        {"take LAST 5", {"a", "b"}, {"a", "b"}, {}},
        {"take LAST 0", {"a", "b"}, {}, {"a", "b"}},
        {"take ALL", {"a", "", "c"}, {"a", "", "c"}, {}},
        {"take *", {"a", "b"}, {"a", "b"}, {}},
        {"take 2", {}, {}, {}},
        {"drop", {"a", "b", "c"}, {"b", "c"}, {"a"}},
        {"drop 2", {"a", "b", "c"}, {"c"}, {"a", "b"}},
        {"drop First 2", {"a", "b", "c"}, {"c"}, {"a", "b"}},
        {"drop 0", {"a", "b", "c"}, {"a", "b", "c"}, {}},
        {"drop LAST 2", {"a", "b", "c"}, {"a"}, {"b", "c"}},
        {"drop LAST", {"a", "b", "c"}, {"a", "b"}, {"c"}},
        {"drop ALL", {"a", "b", "c"}, {}, {"a", "b", "c"}},
        {"drop *", {"a", "b"}, {}, {"a", "b"}},
    });
}

TEST(TakeDropRun, TakeStopsReadingOnceItHasItsRecords)
{
    Sandbox box;
    // Without a secondary the third record ends the stage: the fourth is
    // refused to its writer.
    PipeRun three = RunPipe(box, "gen 10 LOG gen.log | take 3 | sink FILE out");
    EXPECT_EQ(0, three.rc) << three.result.err;
    EXPECT_EQ("1\n2\n3\n", box.ReadFile("out"));
    EXPECT_TRUE(Has(box.ReadFile("gen.log"), "gen done 3\ngen out 4\ngen refused 4\n")) << box.ReadFile("gen.log");

    // An endless source ends too.
    PipeRun endless = RunPipe(box, "gen forever | take 2 | sink FILE out");
    EXPECT_EQ(0, endless.rc) << endless.result.err;
    EXPECT_EQ("1\n2\n", box.ReadFile("out"));

    // take 0 reads nothing at all.
    PipeRun none = RunPipe(box, "gen 5 LOG none.log | take 0 | sink FILE out");
    EXPECT_EQ(0, none.rc) << none.result.err;
    EXPECT_EQ("", box.ReadFile("out"));
    EXPECT_EQ("gen out 1\ngen refused 1\n", box.ReadFile("none.log"));

    // No operands without a secondary: one record read and the stage ends.
    PipeRun one = RunPipe(box, "gen forever | take | sink FILE out");
    EXPECT_EQ(0, one.rc) << one.result.err;
    EXPECT_EQ("1\n", box.ReadFile("out"));
}

TEST(TakeDropRun, DropAllWithoutSecondaryReadsNothing)
{
    Sandbox box;
    PipeRun all = RunPipe(box, "gen 5 LOG gen.log | drop ALL | sink FILE out");
    EXPECT_EQ(0, all.rc) << all.result.err;
    EXPECT_EQ("", box.ReadFile("out"));
    EXPECT_EQ("gen out 1\ngen refused 1\n", box.ReadFile("gen.log"));
}

TEST(TakeDropRun, SecondaryThatGetsNoRecordIsSeveredAtOnce)
{
    // The reader waits on the secondary alone and never takes the primary's
    // records: only a secondary severed before the first record lets the
    // run end (else each waits on the other and the run stalls).
    for (const char* stage : {"drop 0", "take ALL", "take *"}) {
        SCOPED_TRACE(stage);
        Sandbox box;
        PipeRun run = RunPipe(box, std::string("(end ~) gen 3 | s: ") + stage +
                                       " | p: pass IN 1 | sink FILE out ~ s: | pass | p:");
        EXPECT_EQ(0, run.rc) << run.result.err;
        EXPECT_EQ("", box.ReadFile("out"));
    }
    // With readers on both, drop 0 passes every record on.
    stagetable::CheckRouted({{"drop 0", {"a", "b"}, {"a", "b"}, {}}});
}

TEST(TakeDropRun, LastWritesTheOthersAsTheyArriveThenItsRecords)
{
    Sandbox box;
    // One sink reads both outputs in the order they are written (a
    // pipeline needs a stage between two label references): records 1
    // and 2 go to the secondary as records 4 and 5 arrive, the last three
    // to the primary only after the input has ended.
    PipeRun take = RunPipe(box, "(end ~) gen 5 LOG gen.log | t: take LAST 3 | s: sink PEEKANY FILE out"
                                " ~ t: | pass | s:");
    EXPECT_EQ(0, take.rc) << take.result.err;
    EXPECT_EQ("1:1\n1:2\n0:3\n0:4\n0:5\n", box.ReadFile("out"));
    const std::string log = box.ReadFile("gen.log");
    EXPECT_TRUE(Has(log, "gen done 5\n")) << log;

    PipeRun drop = RunPipe(box, "(end ~) gen 5 | d: drop LAST 3 | s: sink PEEKANY FILE out ~ d: | pass | s:");
    EXPECT_EQ(0, drop.rc) << drop.result.err;
    EXPECT_EQ("0:1\n0:2\n1:3\n1:4\n1:5\n", box.ReadFile("out"));

    // Without the secondary the others are dropped and the last still come.
    PipeRun alone = RunPipe(box, "gen 1000 | take LAST 2 | sink FILE out");
    EXPECT_EQ(0, alone.rc) << alone.result.err;
    EXPECT_EQ("999\n1000\n", box.ReadFile("out"));
}

TEST(TakeDropRun, LastSeversTheOtherOutputBeforeItWritesItsRecords)
{
    // The reader takes only the other output's records and ends at its end
    // of file, never taking the held ones: had the stage written those
    // before severing, both would wait on each other and the run stall.
    struct Case {
        const char* spec;
        const char* records;
    } cases[] = {
        {"(end ~) gen 5 | t: take LAST 2 | p: pass IN 1 | sink FILE out ~ t: | pass | p:", "1\n2\n3\n"},
        {"(end ~) gen 5 | d: drop LAST 2 | p: pass | sink FILE out ~ d: | pass | p:", "1\n2\n3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        Sandbox box;
        PipeRun run = RunPipe(box, c.spec);
        EXPECT_EQ(0, run.rc) << run.result.err;
        EXPECT_EQ(c.records, box.ReadFile("out"));
    }
}

TEST(TakeDropRun, FirstStopsWhenItsOtherOutputEnds)
{
    // The reader of the other output takes one record and ends; a record
    // refused there ends the stage, which reads no further.
    struct Case {
        const char* stage;
        const char* primary;
        const char* secondary;
    } cases[] = {
        {"take 2", "1\n2\n", "3\n"},
        {"drop 2", "3\n", "1\n2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        Sandbox box;
        const bool take = std::string(c.stage).rfind("take", 0) == 0;
        // The other output (take's secondary, drop's primary) goes to take 1.
        const std::string spec = take ? std::string("(end ~) gen 10 LOG gen.log | t: ") + c.stage +
                                            " | sink FILE out0 ~ t: | take 1 | sink FILE out1"
                                      : std::string("(end ~) gen 10 LOG gen.log | t: ") + c.stage +
                                            " | take 1 | sink FILE out0 ~ t: | sink FILE out1";
        PipeRun run = RunPipe(box, spec);
        EXPECT_EQ(0, run.rc) << run.result.err;
        EXPECT_EQ(c.primary, box.ReadFile("out0"));
        EXPECT_EQ(c.secondary, box.ReadFile("out1"));
        const std::string log = box.ReadFile("gen.log");
        EXPECT_TRUE(Has(log, "gen refused")) << log;
        EXPECT_FALSE(Has(log, "gen done 5\n")) << log;
    }
}

TEST(TakeDropOperands, RefusedWithTheirMessages)
{
    stagetable::CheckRefusals("take", {
        {"ALL 5", 2033, "2033IE: Unexpected argument: '5'."},
        {"* 5", 2033, "2033IE: Unexpected argument: '5'."},
        {"2 3", 2033, "2033IE: Unexpected argument: '3'."},
        {"LAST 2 x", 2033, "2033IE: Unexpected argument: 'x'."},
        {"-1", 2052, "2052IE: Invalid integer: -1, unsigned value in the range: 0 to 2147483647, expected."},
        // The asterisk stands alone; a word that is no keyword is the count.
        {"*5", 2061, "2061IE: Invalid argument: '*5', unsigned integer expected."},
        {"FIRSTLY", 2061, "2061IE: Invalid argument: 'FIRSTLY', unsigned integer expected."},
        {"2147483648", 2052, "2052IE: Invalid integer: 2147483648"},
        {"LAST 5x", 2062, "2062IE: Invalid argument, non numeric character(s) in: '5x', unsigned integer expected."},
    });
    stagetable::CheckRefusals("drop", {
        {"ALL x", 2033, "2033IE: Unexpected argument: 'x'."},
        {"LAST -2", 2052, "2052IE: Invalid integer: -2, unsigned value"},
    });
}

}  // namespace
