// Spreado and deal through pipe: records to every output or to one, the
// STOP conditions, deal's secondary stream and key runs, and the refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/stage_table.h"
#include "tests/e2e/stage_table.h"

namespace {

using ductest::NetRun;
using ductest::RunNet;

// The stage with three outputs, each to a file.
std::string ThreeOutputs(const std::string& stage)
{
    return "(end ~) < in0 | s: " + stage + " | > out0 ~ s: | > out1 ~ s: | > out2";
}

TEST(SpreadoStage, EveryRecordToEveryOutput)
{
    NetRun n = RunNet(ThreeOutputs("spreado"), {ductest::Records{"a", "b", "c"}}, 3);
    EXPECT_EQ(0, n.rc) << n.err;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ductest::Records({"a", "b", "c"}), n.out[i]) << i;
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
        return RunNet(spec, {ductest::Records{"a", "b"}}, 3);
    };
    NetRun any = run("STOP ANYEOF");
    EXPECT_EQ(0, any.rc) << any.err;
    EXPECT_EQ(ductest::Records(), any.out[0]);
    NetRun two = run("STOP 2");
    EXPECT_EQ(0, two.rc) << two.err;
    EXPECT_EQ(ductest::Records({"a", "b"}), two.out[0]);
    EXPECT_EQ(ductest::Records({"a", "b"}), two.out[2]);
    // A number above the outputs is all of them.
    NetRun nine = run("stop 9");
    EXPECT_EQ(0, nine.rc) << nine.err;
    EXPECT_EQ(ductest::Records({"a", "b"}), nine.out[2]);
}

TEST(SpreadoStage, RefusedOperands)
{
    stagetable::CheckRefusals("spreado", {
        {"STOP", 2021, "2021"},
        {"FOO", 2007, "2007"},
        {"STOP 0", 2052, "2052"},
        {"STOP SOME", 2034, "2034"},
        {"STOP ANY x", 2033, "2033"},
    });
    NetRun foo = RunNet("< in0 | spreado FOO | > out0", {ductest::Records{"a"}}, 1);
    EXPECT_TRUE(ductest::Has(foo.err, "'FOO'") && ductest::Has(foo.err, "'STOP'")) << foo.err;
}

TEST(DealStage, RoundRobin)
{
    NetRun n = RunNet(ThreeOutputs("deal"), {ductest::Records{"1", "2", "3", "4", "5", "6", "7"}}, 3);
    EXPECT_EQ(0, n.rc) << n.err;
    EXPECT_EQ(ductest::Records({"1", "4", "7"}), n.out[0]);
    EXPECT_EQ(ductest::Records({"2", "5"}), n.out[1]);
    EXPECT_EQ(ductest::Records({"3", "6"}), n.out[2]);
}

TEST(DealStage, RoundRobinLosesNoRecordWhenAnOutputIsGone)
{
    // Output 1 is severed at once: its turns go to the next output with the
    // same record, and every record arrives somewhere.
    const std::string source = "script LOG src ; sleep 200 ; out 0 1 ; out 0 2 ; out 0 3 ; out 0 4 ; out 0 5 ; out 0 6";
    NetRun n = RunNet("(end ~) " + source + " | s: deal STOP ALLEOF | > out0 ~ s: | script LOG log ; severin 0 ~ s: | > out2",
                   {}, 3);
    EXPECT_EQ(0, n.rc) << n.err;
    EXPECT_EQ(ductest::Records({"1", "3", "5"}), n.out[0]);
    EXPECT_EQ(ductest::Records({"2", "4", "6"}), n.out[2]);
    // STOP ANYEOF ends at once instead.
    NetRun any = RunNet("(end ~) " + source + " | s: deal STOP ANY | > out0 ~ s: | script LOG log ; severin 0 ~ s: | > out2",
                     {}, 3);
    EXPECT_EQ(0, any.rc) << any.err;
    EXPECT_EQ(ductest::Records(), any.out[0]);
    EXPECT_EQ(ductest::Records(), any.out[2]);
}

TEST(DealStage, SecondaryGivesTheOutput)
{
    const std::string spec = "(end ~) < in0 | s: deal SECONDARY | > out0 ~ < in1 | s: | > out1 ~ s: | > out2";
    NetRun n = RunNet(spec, {ductest::Records{"a", "b"}, ductest::Records{"2", "0"}}, 3);
    EXPECT_EQ(0, n.rc) << n.err;
    EXPECT_EQ(ductest::Records({"a"}), n.out[2]);
    EXPECT_EQ(ductest::Records({"b"}), n.out[0]);

    // A stream that does not exist ends the stage; the rest stays unread.
    NetRun five = RunNet(spec, {ductest::Records{"a", "b"}, ductest::Records{"5", "0"}}, 3);
    EXPECT_EQ(0, five.rc) << five.err;
    EXPECT_EQ(ductest::Records(), five.out[0]);

    // An empty secondary stream is no error; a blank record and a word are.
    NetRun empty = RunNet(spec, {ductest::Records{"a", "b"}, ductest::Records{}}, 3);
    EXPECT_EQ(0, empty.rc) << empty.err;
    NetRun blank = RunNet(spec, {ductest::Records{"a"}, ductest::Records{" "}}, 3);
    EXPECT_TRUE(ductest::Has(blank.err, "2060")) << blank.err;
    NetRun word = RunNet(spec, {ductest::Records{"a"}, ductest::Records{"x"}}, 3);
    EXPECT_TRUE(ductest::Has(word.err, "2062")) << word.err;
}

TEST(DealStage, SecondaryWithoutSecondaryStream)
{
    NetRun n = RunNet("< in0 | deal SECONDARY | > out0", {ductest::Records{"a"}}, 1);
    EXPECT_TRUE(ductest::Has(n.err, "2045")) << n.err;
    EXPECT_EQ(ductest::Records(), n.out[0]);
}

TEST(DealStage, KeyRuns)
{
    stagetable::CheckRouted({
        {"deal KEY 1-3", {"aaa1", "aaa2", "bbb1", "aaa3"}, {"aaa1", "aaa2", "aaa3"}, {"bbb1"}},
        {"deal KEY", {"a", "a", "b", "b", "c"}, {"a", "a", "c"}, {"b", "b"}},
        {"deal KEY W2", {"x k y", "z k", "q m"}, {"x k y", "z k"}, {"q m"}},
        {"deal KEY FS , FIELDS 2", {"1,a", "2,a", "3,b", "nofield", "nofield"}, {"1,a", "2,a", "nofield", "nofield"}, {"3,b"}},
        {"deal KEY -1", {"ax", "bx", "ay"}, {"ax", "bx"}, {"ay"}},
    });
}

TEST(DealStage, RefusedOperands)
{
    stagetable::CheckRefusals("deal", {
        {"STOP", 2020, "2020"},
        {"STOP 2 SECONDARY", 2033, "2033"},
        {"STOP 0", 2052, "2052"},
        {"FOO", 2034, "2034"},
        {"KEY WS", 2019, "2019"},
        // After a separator the range is due: only KEY alone keys on the whole record.
        {"KEY WS ,", 2020, "2020"},
        {"KEY FS SPACE", 2020, "2020"},
        {"KEY WORDS", 2020, "2020"},
        {"KEY WORDS x", 2009, "2009"},
        {"KEY 1-3 x", 2033, "2033"},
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
