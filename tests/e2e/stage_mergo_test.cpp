// The Mergo and Gathero stages through pipe, in label networks: Mergo drains
// its streams in the order listed, leaves unlisted ones unread, stalls when
// the writer it does not wait for holds the one it waits for; Gathero writes
// the records in the order their writers offered them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/stage_table.h"
#include "tests/harness/pipe_runner.h"

namespace {

using ductest::Has;
using ductest::PipeRun;
using ductest::RunPipe;
using ductest::Sandbox;
using Records = std::vector<std::string>;

// What a "sink FILE out" kept, one record a line.
Records Out(const Sandbox& box)
{
    return box.Exists("out") ? ductest::Lines(box.ReadFile("out")) : Records{};
}

// Three inputs, each fed by two literal stages: input k gets ak then bk.
std::string ThreeInputs(const std::string& stage)
{
    return "(end ?) literal /b0/ | literal /a0/ | m: " + stage +
           " | sink FILE out ? literal /b1/ | literal /a1/ | m: ? literal /b2/ | literal /a2/ | m:";
}

TEST(MergoStage, DrainsTheStreamsInTheOrderListed)
{
    struct Case {
        const char* operands;
        Records out;
    };
    const Case cases[] = {
        {"", {"a0", "b0", "a1", "b1", "a2", "b2"}},
        {"ALL", {"a0", "b0", "a1", "b1", "a2", "b2"}},
        {"*", {"a0", "b0", "a1", "b1", "a2", "b2"}},
        {"2 0", {"a2", "b2", "a0", "b0"}},
        {"1 ALL", {"a1", "b1", "a0", "b0", "a2", "b2"}},
        {"2 0 *", {"a2", "b2", "a0", "b0", "a1", "b1"}},
        {"1", {"a1", "b1"}},
        {"2 1 0", {"a2", "b2", "a1", "b1", "a0", "b0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("mergo ") + c.operands);
        Sandbox box;
        PipeRun run = RunPipe(box, ThreeInputs(std::string("mergo ") + c.operands));
        EXPECT_EQ(0, run.rc) << run.result.err;
        EXPECT_EQ(c.out, Out(box));
    }
}

TEST(MergoStage, AnUnlistedWriterSeesItsWriteRefused)
{
    Sandbox box;
    PipeRun run = RunPipe(box, "(end ?) literal /a0/ | m: mergo 2 0 | sink FILE out"
                               " ? script LOG log ; out 0 z | m: ? literal /a2/ | m:");
    EXPECT_EQ(0, run.rc) << run.result.err;
    EXPECT_EQ((Records{"a2", "a0"}), Out(box));
    EXPECT_TRUE(Has(box.ReadFile("log"), "out 0 z -> false")) << box.ReadFile("log");
}

TEST(MergoStage, StallsWhenTheOtherStreamIsOfferedFirst)
{
    // One writer feeds both inputs and offers on input 1 first while the
    // stage waits on input 0: neither can go on.
    Sandbox box;
    PipeRun run = RunPipe(box, "(end ?) s: script ; out 1 a ; out 0 b | m: mergo | sink FILE out"
                               " ? s: | pass | m:");
    EXPECT_FALSE(run.result.timedOut);
    EXPECT_EQ(1005, run.rc) << run.result.err;
    EXPECT_TRUE(Has(run.result.err, "Stall")) << run.result.err;
}

TEST(MergoStage, EndsWhenItsReaderLeaves)
{
    Sandbox box;
    PipeRun run = RunPipe(box, "(end ?) gen forever | m: mergo | script LOG log ; read 0"
                               " ? gen 3 LOG glog | m:");
    EXPECT_FALSE(run.result.timedOut);
    EXPECT_EQ(0, run.rc) << run.result.err;
    EXPECT_TRUE(Has(box.ReadFile("log"), "read 0 -> true 1")) << box.ReadFile("log");
    // Input 1 was never reached: its writer's first write is refused.
    EXPECT_TRUE(Has(box.ReadFile("glog"), "gen refused 1")) << box.ReadFile("glog");
}

TEST(MergoStage, RefusedOperands)
{
    stagetable::CheckRefusals("mergo", {
        {"1 1", 2036, "2036IE: Invalid argument: 1, stream already specified."},
        {"1 X", 2061, "2061IE: Invalid argument: 'X', unsigned integer expected."},
        {"ALL 1", 2033, "2033IE: Unexpected argument: '1'."},
        {"* 0", 2033, "2033IE: Unexpected argument: '0'."},
        {"-1", 2052, "2052IE: Invalid integer: -1"},
    });
}

TEST(MergoStage, StreamsItDoesNotHaveAreNamedTogether)
{
    struct Case {
        const char* pipeline;
        const char* message;
    };
    const Case cases[] = {
        {"(end ?) literal /x/ | m: mergo 0 5 7 | sink FILE out ? literal /y/ | m:",
         "Invalid input stream number(s): '5,7', valid streams for this stage are: '0 - 1'."},
        {"literal /x/ | mergo 1 ALL | sink FILE out",
         "Invalid input stream number(s): '1', valid streams for this stage are: '0 - 0'."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pipeline);
        Sandbox box;
        PipeRun run = RunPipe(box, c.pipeline);
        EXPECT_EQ(2011, run.rc) << run.result.err;
        EXPECT_TRUE(Has(run.result.err, c.message)) << run.result.err;
        // Nothing is read or written.
        EXPECT_EQ(Records{}, Out(box));
    }
}

TEST(GatheroStage, RecordsLeaveInTheOrderOffered)
{
    // One writer alternates between the two inputs, then ends one of them
    // and goes on with the other.
    Sandbox box;
    PipeRun run = RunPipe(box, "(end ?) s: script ; out 1 a ; out 0 b ; out 1 c ; out 0 d ; severout 1 ;"
                               " out 0 e ; out 0 f | m: gathero | sink FILE out ? s: | pass | m:");
    EXPECT_FALSE(run.result.timedOut);
    EXPECT_EQ(0, run.rc) << run.result.err;
    EXPECT_EQ((Records{"a", "b", "c", "d", "e", "f"}), Out(box));
}

TEST(GatheroStage, TakesEveryInputToItsEnd)
{
    Sandbox box;
    PipeRun run = RunPipe(box, "(end ?) gen 3 PREFIX x | m: gathero | sink FILE out ? gen 5 PREFIX y | m:");
    EXPECT_EQ(0, run.rc) << run.result.err;
    Records out = Out(box);
    // Each writer's records keep their order, whatever the interleaving.
    Records xs, ys;
    for (const std::string& r : out)
        (r[0] == 'x' ? xs : ys).push_back(r);
    EXPECT_EQ((Records{"x1", "x2", "x3"}), xs);
    EXPECT_EQ((Records{"y1", "y2", "y3", "y4", "y5"}), ys);
}

TEST(GatheroStage, RefusesOperands)
{
    stagetable::CheckRefusals("gathero", {
        {"1", 2033, "2033IE: Unexpected argument: '1'."},
        {"ALL", 2033, "2033IE: Unexpected argument: 'ALL'."},
    });
}

TEST(GatheroStage, EndsWhenItsReaderLeaves)
{
    Sandbox box;
    PipeRun run = RunPipe(box, "(end ?) gen forever | m: gathero | script ; read 0 ? gen forever | m:");
    EXPECT_FALSE(run.result.timedOut);
    EXPECT_EQ(0, run.rc) << run.result.err;
}

}  // namespace
