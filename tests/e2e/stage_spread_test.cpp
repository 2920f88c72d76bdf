// Spreado and deal through pipe: records to every output or to one, the
// STOP conditions, deal's secondary stream and key runs, and the refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/network_run.h"
#include "tests/e2e/routed_records.h"

namespace {

using nettest::Net;
using nettest::RunNet;

// The stage with three outputs, each to a file.
std::string ThreeOutputs(const std::string& stage)
{
    return "(end ~) < in0 | s: " + stage + " | > out0 ~ s: | > out1 ~ s: | > out2";
}

TEST(SpreadoStage, EveryRecordToEveryOutput)
{
    Net n = RunNet(ThreeOutputs("spreado"), {"a|b|c"}, 3);
    EXPECT_EQ(0, n.rc) << n.err;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ("a|b|c", n.out[i]) << i;
}

TEST(SpreadoStage, WriterWaitsUntilEveryOutputTookTheRecord)
{
    // The third output's reader takes its record late; the record is
    // released, and the next one peeked, only after that.
    ductest::Sandbox box;
    ductest::PipeRun run = ductest::RunPipe(
        box, "(end ?) gen 2 LOG log | s: spreado | hole ? s: | hole ? s: | script LOG log ; sleep 300 ; read 0 ; read 0");
    EXPECT_EQ(0, run.rc) << run.result.err;
    const std::string log = box.ReadFile("log");
    const size_t slept = log.find("sleep 300");
    const size_t second = log.find("gen out 2");
    ASSERT_NE(std::string::npos, slept) << log;
    ASSERT_NE(std::string::npos, second) << log;
    EXPECT_LT(slept, second) << log;
}

TEST(SpreadoStage, StopConditions)
{
    // Output 1 is severed at once; ANYEOF then ends before the first write,
    // STOP 2 skips the severed output and goes on.
    const std::string severed =
        "(end ~) script LOG src ; sleep 200 ; out 0 a ; out 0 b | s: spreado %s | > out0"
        " ~ s: | script LOG log ; severin 0 ~ s: | > out2";
    auto run = [&](const std::string& stop) {
        std::string spec = severed;
        spec.replace(spec.find("%s"), 2, stop);
        return RunNet(spec, {"a|b"}, 3);
    };
    Net any = run("STOP ANYEOF");
    EXPECT_EQ(0, any.rc) << any.err;
    EXPECT_EQ("", any.out[0]);
    Net two = run("STOP 2");
    EXPECT_EQ(0, two.rc) << two.err;
    EXPECT_EQ("a|b", two.out[0]);
    EXPECT_EQ("a|b", two.out[2]);
    // A number above the outputs is all of them.
    Net nine = run("stop 9");
    EXPECT_EQ(0, nine.rc) << nine.err;
    EXPECT_EQ("a|b", nine.out[2]);
}

TEST(SpreadoStage, RefusedOperands)
{
    nettest::CheckRefusals("spreado", {
        {"STOP", "2021"},
        {"FOO", "2007"},
        {"STOP 0", "2052"},
        {"STOP SOME", "2034"},
        {"STOP ANY x", "2033"},
    });
    Net foo = RunNet("< in0 | spreado FOO | > out0", {"a"}, 1);
    EXPECT_TRUE(ductest::Has(foo.err, "'FOO'") && ductest::Has(foo.err, "'STOP'")) << foo.err;
}

TEST(DealStage, RoundRobin)
{
    Net n = RunNet(ThreeOutputs("deal"), {"1|2|3|4|5|6|7"}, 3);
    EXPECT_EQ(0, n.rc) << n.err;
    EXPECT_EQ("1|4|7", n.out[0]);
    EXPECT_EQ("2|5", n.out[1]);
    EXPECT_EQ("3|6", n.out[2]);
}

TEST(DealStage, RoundRobinLosesNoRecordWhenAnOutputIsGone)
{
    // Output 1 is severed at once: its turns go to the next output with the
    // same record, and every record arrives somewhere.
    const std::string source = "script LOG src ; sleep 200 ; out 0 1 ; out 0 2 ; out 0 3 ; out 0 4 ; out 0 5 ; out 0 6";
    Net n = RunNet("(end ~) " + source + " | s: deal STOP ALLEOF | > out0 ~ s: | script LOG log ; severin 0 ~ s: | > out2",
                   {}, 3);
    EXPECT_EQ(0, n.rc) << n.err;
    EXPECT_EQ("1|3|5", n.out[0]);
    EXPECT_EQ("2|4|6", n.out[2]);
    // STOP ANYEOF ends at once instead.
    Net any = RunNet("(end ~) " + source + " | s: deal STOP ANY | > out0 ~ s: | script LOG log ; severin 0 ~ s: | > out2",
                     {}, 3);
    EXPECT_EQ(0, any.rc) << any.err;
    EXPECT_EQ("", any.out[0]);
    EXPECT_EQ("", any.out[2]);
}

TEST(DealStage, SecondaryGivesTheOutput)
{
    const std::string spec = "(end ~) < in0 | s: deal SECONDARY | > out0 ~ < in1 | s: | > out1 ~ s: | > out2";
    Net n = RunNet(spec, {"a|b", "2|0"}, 3);
    EXPECT_EQ(0, n.rc) << n.err;
    EXPECT_EQ("a", n.out[2]);
    EXPECT_EQ("b", n.out[0]);

    // A stream that does not exist ends the stage; the rest stays unread.
    Net five = RunNet(spec, {"a|b", "5|0"}, 3);
    EXPECT_EQ(0, five.rc) << five.err;
    EXPECT_EQ("", five.out[0]);

    // An empty secondary stream is no error; a blank record and a word are.
    Net empty = RunNet(spec, {"a|b", ""}, 3);
    EXPECT_EQ(0, empty.rc) << empty.err;
    Net blank = RunNet(spec, {"a", " "}, 3);
    EXPECT_TRUE(ductest::Has(blank.err, "2060")) << blank.err;
    Net word = RunNet(spec, {"a", "x"}, 3);
    EXPECT_TRUE(ductest::Has(word.err, "2062")) << word.err;
}

TEST(DealStage, SecondaryWithoutSecondaryStream)
{
    Net n = RunNet("< in0 | deal SECONDARY | > out0", {"a"}, 1);
    EXPECT_TRUE(ductest::Has(n.err, "2045")) << n.err;
    EXPECT_EQ("", n.out[0]);
}

TEST(DealStage, KeyRuns)
{
    routed::CheckCases({
        {"deal KEY 1-3", "aaa1|aaa2|bbb1|aaa3", "aaa1|aaa2|aaa3", "bbb1"},
        {"deal KEY", "a|a|b|b|c", "a|a|c", "b|b"},
        {"deal KEY W2", "x k y|z k|q m", "x k y|z k", "q m"},
        {"deal KEY FS , FIELDS 2", "1,a|2,a|3,b|nofield|nofield", "1,a|2,a|nofield|nofield", "3,b"},
        {"deal KEY -1", "ax|bx|ay", "ax|bx", "ay"},
    });
}

TEST(DealStage, RefusedOperands)
{
    nettest::CheckRefusals("deal", {
        {"STOP", "2020"},
        {"STOP 2 SECONDARY", "2033"},
        {"STOP 0", "2052"},
        {"FOO", "2034"},
        {"KEY WS", "2019"},
        // After a separator the range is due: only KEY alone keys on the whole record.
        {"KEY WS ,", "2020"},
        {"KEY FS SPACE", "2020"},
        {"KEY WORDS", "2020"},
        {"KEY WORDS x", "2009"},
        {"KEY 1-3 x", "2033"},
    });
}

}  // namespace

namespace {

TEST(SpreadoNetworks, RejoinedByAReaderOfAnyInputMovesEveryRecord)
{
    // Both copies of each record reach the reader before the next record.
    ductest::Sandbox box;
    box.WriteFile("in", "a\nb");
    ductest::PipeRun run = ductest::RunPipe(box, "(end ?) < in | s: spreado | k: sink FILE got ANY ? s: | pass | k:");
    EXPECT_EQ(0, run.rc) << run.result.err;
    EXPECT_EQ((std::vector<std::string>{"a", "a", "b", "b"}), ductest::Lines(box.ReadFile("got")));
}

TEST(SpreadoNetworks, RejoinedByAStageThatReadsOneInputFirstStalls)
{
    // lookup reads all its masters (input 1) before a detail, while spreado
    // waits for its detail copy to be taken: the run stalls.
    ductest::Sandbox box;
    box.WriteFile("in", "a\nb");
    ductest::PipeRun run = ductest::RunPipe(box, "(end ?) < in | s: spreado | l: lookup | hole ? s: | pass | l:");
    EXPECT_FALSE(run.result.timedOut);
    EXPECT_EQ(1005, run.rc) << run.result.err;
}

}  // namespace
