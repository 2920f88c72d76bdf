// The out stage through pipe, in a process that no Nestflow stage started:
// records become lines of standard output or standard error and are passed on.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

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
