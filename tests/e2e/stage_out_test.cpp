// The out stage through pipe, in a process that no Nestflow stage started:
// records become lines of standard output or standard error and are passed on.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/e2e/nestflow_standin.h"
#include "tests/e2e/shell_run.h"
#include "tests/harness/pipe_runner.h"

namespace {

using ductest::Has;
using ductest::PipeRun;
using ductest::RunPipe;
using ductest::RunResult;
using ductest::Sandbox;
using shellrun::Pipe;
using shellrun::Program;
using shellrun::RunShell;

TEST(OutStage, WritesRecordsToStandardOutputAndPassesThemOn)
{
    // Percent signs and format words reach both places as they stand; an
    // empty record is an empty line.
    Sandbox box;
    PipeRun run = RunPipe(box, "in | out | sink FILE got", "plain\n100% done %s %d %%\n\nlast");
    EXPECT_FALSE(run.result.timedOut);
    EXPECT_EQ(0, run.rc) << run.result.err;
    EXPECT_EQ("plain\n100% done %s %d %%\n\nlast\nrc 0\n", run.result.out);
    EXPECT_EQ("plain\n100% done %s %d %%\n\nlast\n", box.ReadFile("got"));
    EXPECT_EQ("", run.result.err);
}

TEST(OutStage, StreamOneIsStandardError)
{
    Sandbox box;
    PipeRun run = RunPipe(box, "in | out 1 | sink FILE got", "e1\n50% %s\n\n");
    EXPECT_EQ(0, run.rc) << run.result.err;
    EXPECT_EQ("e1\n50% %s\n\n", run.result.err);
    EXPECT_EQ("rc 0\n", run.result.out);
    EXPECT_EQ("e1\n50% %s\n\n", box.ReadFile("got"));
}

TEST(OutStage, StreamZeroMayBeNamed)
{
    Sandbox box;
    PipeRun run = RunPipe(box, "literal /z/ | out 0", "");
    EXPECT_EQ(0, run.rc) << run.result.err;
    EXPECT_EQ("z\nrc 0\n", run.result.out);
}

TEST(OutStage, LinesKeepTheirPlaceAmongTheProgramsOwn)
{
    // Each command's lines come out between the program's say lines.
    Sandbox box;
    RunResult r = box.Run("say 'before'\naddress RXPIPE 'PIPE literal /mid1/ | out'\nsay 'between'\n"
                          "address RXPIPE 'PIPE literal /mid2/ | out'\nsay 'after'\n");
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ("before\nmid1\nbetween\nmid2\nafter\n", r.out);
}

TEST(OutStage, TwoOutStagesInOneRunShareStandardOutput)
{
    Sandbox box;
    PipeRun run = RunPipe(box, "in | out | out | sink FILE got", "a\nb\n");
    EXPECT_EQ(0, run.rc) << run.result.err;
    EXPECT_EQ("a\na\nb\nb\nrc 0\n", run.result.out);
    EXPECT_EQ("a\nb\n", box.ReadFile("got"));
}

TEST(OutStage, WritesToAFile)
{
    Sandbox box;
    RunResult r = RunShell(box, Program("in | out"), "printf 'x\\ny%%\\n' > data; exec " + Pipe() + " prog.rexx < data > written");
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ("x\ny%\nrc 0\n", box.ReadFile("written"));
}

TEST(OutStage, LongRecordsReachAPipeWhole)
{
    // Records larger than a pipe holds go out whole while the reader drains them.
    const std::string big(65536, 'b');
    Sandbox box;
    PipeRun run = RunPipe(box, "in | out | count LINES | sink FILE got", big + "\n" + big + "\nend\n");
    EXPECT_FALSE(run.result.timedOut);
    EXPECT_EQ(0, run.rc) << run.result.err;
    EXPECT_EQ(big + "\n" + big + "\nend\nrc 0\n", run.result.out);
    EXPECT_EQ("3\n", box.ReadFile("got"));
}

TEST(OutStage, StopsWhenStandardOutputsReaderHasGone)
{
    // head takes one line and ends; out then stops taking records, so the
    // endless source ahead of it sees end of file and the command ends.
    Sandbox box;
    const auto start = std::chrono::steady_clock::now();
    RunResult r = RunShell(box,
                           "address RXPIPE 'PIPE gen forever PREFIX r | out'\n"
                           "call lineout 'rcfile', 'rc' rc\nexit 0\n",
                           Pipe() + " prog.rexx | head -n 1");
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ("r1\n", r.out);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_TRUE(ductest::WaitUntil([&] { return box.Exists("rcfile"); }, std::chrono::seconds(10)));
    EXPECT_EQ("rc 0\n", box.ReadFile("rcfile"));
}

TEST(OutStage, ARecordMovesOnOnlyOnceTheReaderHasTheLine)
{
    // The reader of standard output starts reading late; the record reaches
    // the stage behind out only after that.
    Sandbox box;
    RunResult r = RunShell(box,
                           "address RXPIPE 'PIPE literal /one/ | out | sink FILE got'\nexit 0\n",
                           Pipe() +
                               " prog.rexx | { sleep 1; if [ -e got ]; then echo early; else echo waited; fi; cat; }");
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ("waited\none\n", r.out);
    EXPECT_EQ("one\n", box.ReadFile("got"));
}

TEST(OutStage, EndsAtEndOfFileOfItsInput)
{
    // Its input ends at once: out ends and its reader sees end of file.
    Sandbox box;
    PipeRun run = RunPipe(box, "in | out | sink FILE got LOG log");
    EXPECT_FALSE(run.result.timedOut);
    EXPECT_EQ(0, run.rc) << run.result.err;
    EXPECT_EQ("rc 0\n", run.result.out);
    EXPECT_TRUE(Has(box.ReadFile("log"), "sink eof"));
}

TEST(OutStage, OperandsAreChecked)
{
    struct Case {
        const char* operands;
        long long rc;
        const char* message;
    };
    const Case cases[] = {
        {"2", 2052, "Type(OUT): 2052IE: Invalid integer: 2, unsigned value in the range: 0 to 1, expected."},
        {"-1", 2052, "Type(OUT): 2052IE: Invalid integer: -1, unsigned value in the range: 0 to 1, expected."},
        {"x y", 2033, "Type(OUT): 2033IE: Unexpected argument: 'x y'."},
        {"1 y", 2033, "Type(OUT): 2033IE: Unexpected argument: 'y'."},
        {"0 1", 2033, "Type(OUT): 2033IE: Unexpected argument: '1'."},
    };
    for (const Case& c : cases) {
        Sandbox box;
        PipeRun run = RunPipe(box, std::string("literal /a/ | out ") + c.operands + " | sink FILE got");
        EXPECT_FALSE(run.result.timedOut) << c.operands;
        EXPECT_EQ(c.rc, run.rc) << c.operands << run.result.err;
        EXPECT_TRUE(Has(run.result.err, c.message)) << c.operands << run.result.err;
        EXPECT_FALSE(box.Exists("got")) << c.operands;
        EXPECT_EQ("rc " + std::to_string(run.rc) + "\n", run.result.out) << c.operands;
    }
}

TEST(OutStage, NeedsItsInput)
{
    Sandbox box;
    PipeRun run = RunPipe(box, "out | sink FILE got");
    EXPECT_FALSE(run.result.timedOut);
    EXPECT_EQ(1024, run.rc) << run.result.err;
    EXPECT_FALSE(box.Exists("got"));
}

}  // namespace

namespace {

using nestedrun::Child;
using standin::RunAsParent;
using standin::Taken;

// In a program run by a Nestflow stage, out hands its records to the
// parent; here the test is that parent.

TEST(OutStageNested, ChoosesTheParentsOutputStream)
{
    struct Case {
        const char* operands;
        long stream;
    };
    const Case cases[] = {{"", 0}, {"0", 0}, {"1", 1}, {"3", 3}, {"00001", 1}, {"2147483647", 2147483647}};
    for (const Case& c : cases) {
        Sandbox box;
        auto r = RunAsParent(box, Child({std::string("in | out ") + c.operands + " | sink FILE passed"}),
                             {"a", "100% %s", ""});
        EXPECT_EQ(0, r.exitCode) << c.operands << r.err;
        const std::vector<Taken> expected{{c.stream, "a"}, {c.stream, "100% %s"}, {c.stream, ""}};
        EXPECT_EQ(expected, r.taken) << c.operands;
        // Every record is passed on too; nothing reached the standard streams.
        EXPECT_EQ("a\n100% %s\n\n", box.ReadFile("passed")) << c.operands;
        EXPECT_EQ("", r.out) << c.operands;
        EXPECT_EQ("", r.err) << c.operands;
    }
}

TEST(OutStageNested, EndsWhenTheParentTakesNoMore)
{
    // The parent stops after two records; out then stops too, its endless
    // source sees end of file, and the child ends normally.
    Sandbox box;
    auto r = RunAsParent(box, Child({"gen forever PREFIX r | out"}), {}, 2);
    EXPECT_EQ(0, r.exitCode) << r.err;
    const std::vector<Taken> expected{{0, "r1"}, {0, "r2"}};
    EXPECT_EQ(expected, r.taken);
}

TEST(OutStageNested, ARecordTooLongForTheParentIsRefusedWhole)
{
    // The parent's segment holds the longest record and its NUL; ten bytes of
    // it carry the stream, so the longest record out can hand over is 65526.
    Sandbox box;
    const std::string fits(65526, 'f');
    const std::string tooLong(65527, 'g');
    auto r = RunAsParent(box, Child({"in | out"}), {fits, tooLong, "after"});
    EXPECT_NE(0, r.exitCode);
    ASSERT_EQ(1u, r.taken.size());
    EXPECT_EQ(fits, r.taken[0].record);
    EXPECT_TRUE(Has(r.err, "Type(OUT): 2072RE: Stream: 0, Rec: 2, The record of length: 65527, exceeds the maximum "
                           "allowed length of: 65526."))
        << r.err.substr(0, 400);
}

TEST(OutStageNested, StreamNumbersAreChecked)
{
    struct Case {
        const char* operands;
        const char* message;
    };
    const Case cases[] = {
        {"-1", "Type(OUT): 2052IE: Invalid integer: -1, unsigned value in the range: 0 to 2147483647, expected."},
        {"2147483648", "Type(OUT): 2052IE: Invalid integer: 2147483648, unsigned value in the range: 0 to 2147483647, expected."},
        {"1 x", "Type(OUT): 2033IE: Unexpected argument: 'x'."},
        {"x", "Type(OUT): 2033IE: Unexpected argument: 'x'."},
    };
    for (const Case& c : cases) {
        Sandbox box;
        auto r = RunAsParent(box, Child({std::string("in | out ") + c.operands}), {"a"});
        EXPECT_NE(0, r.exitCode) << c.operands;
        EXPECT_TRUE(Has(r.err, c.message)) << c.operands << r.err;
        EXPECT_TRUE(r.taken.empty()) << c.operands;
    }
}

}  // namespace

namespace {

using nestedrun::Child;
using nestedrun::RunNested;

// A Nestflow stage of a parent pipeline runs the program whose out stage
// hands it records for its outputs.

TEST(OutStageUnderNestflow, ChoosesTheParentsOutputStream)
{
    struct Case {
        const char* operands;
        const char* primary;
        const char* secondary;
    };
    const Case cases[] = {{"", "a\n100% %s\n", ""}, {"0", "a\n100% %s\n", ""}, {"1", "", "a\n100% %s\n"},
                          {"00001", "", "a\n100% %s\n"}};
    for (const Case& c : cases) {
        Sandbox box;
        PipeRun run = RunNested(box,
                                "(end ?) literal /100% %s/ | literal /a/ | n: nestflow child | sink FILE got0"
                                " ? n: | sink FILE got1",
                                Child({std::string("in | out ") + c.operands + " | sink FILE passed"}));
        EXPECT_FALSE(run.result.timedOut) << c.operands;
        EXPECT_EQ(0, run.rc) << c.operands << run.result.err;
        EXPECT_EQ(c.primary, box.ReadFile("got0")) << c.operands;
        EXPECT_EQ(c.secondary, box.ReadFile("got1")) << c.operands;
        // Every record is passed on too, after the parent has it.
        EXPECT_EQ("a\n100% %s\n", box.ReadFile("passed")) << c.operands;
        // Nothing reached the standard streams.
        EXPECT_EQ("rc 0\n", run.result.out) << c.operands;
    }
}

TEST(OutStageUnderNestflow, EndsWhenTheParentTakesNoMore)
{
    // The parent's reader ends after two records; the child's endless source
    // then sees end of file once out has stopped, and the child ends.
    Sandbox box;
    PipeRun run = RunNested(box, "literal /x/ | nestflow child | take 2 | sink FILE got",
                            Child({"gen forever PREFIX r | out"}));
    EXPECT_FALSE(run.result.timedOut);
    EXPECT_EQ(0, run.rc) << run.result.err;
    EXPECT_EQ("r1\nr2\n", box.ReadFile("got"));
}

}  // namespace
