// The in stage through pipe, in a process that no Nestflow stage started:
// the lines of standard input, from a pipe or a file, become records.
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

TEST(InStage, LinesOfAPipeBecomeRecords)
{
    struct Case {
        const char* name;
        std::string input;
        std::string records;  // as the sink writes them, one line each
    };
    const Case cases[] = {
        {"carriage returns dropped, last line without its end", "a\r\nb\r\nc", "a\nb\nc\n"},
        {"empty lines are empty records", "\n\nx\n\n", "\n\nx\n\n"},
        {"a carriage return inside a line is dropped too", "ab\rcd\n\r\n", "abcd\n\n"},
        {"a final line end makes no extra record", "one\ntwo\n", "one\ntwo\n"},
        {"bytes other than line ends stay", "tab\there  % %s\n", "tab\there  % %s\n"},
    };
    for (const Case& c : cases) {
        Sandbox box;
        PipeRun run = RunPipe(box, "in | sink FILE got", c.input);
        EXPECT_FALSE(run.result.timedOut) << c.name;
        EXPECT_EQ(0, run.rc) << c.name << "\n" << run.result.err;
        EXPECT_EQ(c.records, box.ReadFile("got")) << c.name;
    }
}

TEST(InStage, NulBytesStayInTheirRecord)
{
    Sandbox box;
    PipeRun run = RunPipe(box, "in | count BYTES | sink FILE got", std::string("a\0b\nc\0\0\n", 8));
    EXPECT_EQ(0, run.rc) << run.result.err;
    // Two records of three and of three bytes: nothing after a NUL was lost.
    EXPECT_EQ("6\n", box.ReadFile("got"));
}

TEST(InStage, NoInputGivesNoRecords)
{
    Sandbox box;
    PipeRun run = RunPipe(box, "in | sink FILE got");
    EXPECT_FALSE(run.result.timedOut);
    EXPECT_EQ(0, run.rc) << run.result.err;
    EXPECT_EQ("", box.ReadFile("got"));
}

TEST(InStage, LongLinesCrossEveryBlock)
{
    // Lines longer than any one read, up to the longest record, with short
    // and empty lines between them.
    const std::string longest(65536, 'x');
    const std::string half(40000, 'y');
    std::string input;
    std::string expected;
    for (const std::string& line : {longest, std::string(), half, std::string("z"), longest}) {
        input += line + "\r\n";
        expected += line + "\n";
    }
    Sandbox box;
    PipeRun run = RunPipe(box, "in | sink FILE got", input);
    EXPECT_FALSE(run.result.timedOut);
    EXPECT_EQ(0, run.rc) << run.result.err.substr(0, 500);
    EXPECT_EQ(expected, box.ReadFile("got"));
}

TEST(InStage, ALineLongerThanAnyRecordIsRefused)
{
    Sandbox box;
    PipeRun run = RunPipe(box, "in | sink FILE got", "short\n" + std::string(65537, 'q') + "\nafter\n");
    EXPECT_FALSE(run.result.timedOut);
    EXPECT_EQ(2072, run.rc) << run.result.err.substr(0, 500);
    EXPECT_TRUE(Has(run.result.err, "2072")) << run.result.err.substr(0, 500);
    EXPECT_TRUE(Has(run.result.err, "The record of length: 65537, exceeds the maximum allowed length of: 65536."))
        << run.result.err.substr(0, 500);
    EXPECT_FALSE(Has(box.ReadFile("got"), "after"));
}

TEST(InStage, ReadsAFileOnStandardInput)
{
    Sandbox box;
    box.WriteFile("data", "first\r\n\nthird");
    RunResult r = RunShell(box, Program("in | sink FILE got"), "exec " + Pipe() + " prog.rexx < data");
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_TRUE(Has(r.out, "rc 0")) << r.out << r.err;
    EXPECT_EQ("first\n\nthird\n", box.ReadFile("got"));
}

TEST(InStage, AnEmptyFileOrNullDeviceGivesNoRecords)
{
    for (const char* source : {"empty", "/dev/null"}) {
        Sandbox box;
        box.WriteFile("empty", "");
        RunResult r = RunShell(box, Program("in | sink FILE got"), "exec " + Pipe() + " prog.rexx < " + source);
        EXPECT_FALSE(r.timedOut) << source;
        EXPECT_TRUE(Has(r.out, "rc 0")) << source << r.out << r.err;
        EXPECT_EQ("", box.ReadFile("got")) << source;
    }
}

TEST(InStage, EndsWhenItsOutputIsSeveredWhileInputStaysOpen)
{
    // The writer of standard input keeps it open long after its first line;
    // take ends after one record, and in must notice that, not wait for more.
    Sandbox box;
    const auto start = std::chrono::steady_clock::now();
    RunResult r = RunShell(box, Program("in | take 1 | sink FILE got"),
                           "mkfifo feed && { (echo one; echo two; sleep 20) > feed 2>/dev/null & } && exec " +
                               Pipe() + " prog.rexx < feed");
    const auto spent = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(r.timedOut);
    EXPECT_TRUE(Has(r.out, "rc 0")) << r.out << r.err;
    EXPECT_EQ("one\n", box.ReadFile("got"));
    EXPECT_LT(spent, std::chrono::seconds(10));
}

TEST(InStage, RecordsArriveWhileTheWriterIsStillWriting)
{
    // Each line reaches the pipeline as it is written: the second comes a
    // while after the first, and both arrive, in order, with the last one
    // unended.
    Sandbox box;
    RunResult r = RunShell(box, Program("in | sink FILE got"),
                           "(printf 'early\\n'; sleep 1; printf 'late') | " + Pipe() + " prog.rexx");
    EXPECT_FALSE(r.timedOut);
    EXPECT_TRUE(Has(r.out, "rc 0")) << r.out << r.err;
    EXPECT_EQ("early\nlate\n", box.ReadFile("got"));
}

TEST(InStage, TracedRecordsShowAsRequestsOnStandardStreams)
{
    // Each line taken from standard input, the last one without its line
    // end too, is a peek of STDIN; each line out writes a write of STDOUT
    // or STDERR.
    Sandbox box;
    PipeRun run = RunPipe(box, "(TRACE ON) in | out | out 1 | hole", "a\nbc");
    EXPECT_FALSE(run.result.timedOut);
    EXPECT_EQ(0, run.rc) << run.result.err;
    for (const char* shown :
         {"Pipe:(0),Stage:(0),Type:(IN): Peek Record: 1, Stream: STDIN, Length: 1 bytes.\nData: >a<\n",
          "Pipe:(0),Stage:(0),Type:(IN): Peek Record: 2, Stream: STDIN, Length: 2 bytes.\nData: >bc<\n",
          "Pipe:(0),Stage:(1),Type:(OUT): Write Record: 1, Stream: STDOUT, Length: 1 bytes.\nData: >a<\n",
          "Pipe:(0),Stage:(1),Type:(OUT): Write Record: 2, Stream: STDOUT, Length: 2 bytes.\nData: >bc<\n",
          "Pipe:(0),Stage:(2),Type:(OUT): Write Record: 1, Stream: STDERR, Length: 1 bytes.\nData: >a<\n",
          "Pipe:(0),Stage:(2),Type:(OUT): Write Record: 2, Stream: STDERR, Length: 2 bytes.\nData: >bc<\n"})
        EXPECT_TRUE(Has(run.result.err, shown)) << shown << "\n" << run.result.err;
    EXPECT_EQ("a\nbc\nrc 0\n", run.result.out);
}

TEST(InStage, ATerminalGivesNoRecords)
{
    Sandbox box;
    RunResult r = box.RunPty(Program("in | sink FILE got"), {});
    EXPECT_FALSE(r.timedOut);
    EXPECT_TRUE(Has(r.out, "rc 0")) << r.out;
    EXPECT_EQ("", box.ReadFile("got"));
}

TEST(InStage, OperandsAreRefused)
{
    for (const char* operands : {"x", "READ", "5", "* "}) {
        Sandbox box;
        PipeRun run = RunPipe(box, std::string("in ") + operands + " | sink FILE got", "a\n");
        EXPECT_EQ(2033, run.rc) << operands << run.result.err;
        std::string rest = operands;
        rest.erase(rest.find_last_not_of(' ') + 1);
        EXPECT_TRUE(Has(run.result.err, "Type(IN): 2033IE: Unexpected argument: '" + rest + "'."))
            << operands << run.result.err;
        EXPECT_FALSE(box.Exists("got"));
    }
}

TEST(InStage, TakesNoInput)
{
    Sandbox box;
    PipeRun run = RunPipe(box, "literal /a/ | in | sink FILE got", "b\n");
    EXPECT_FALSE(run.result.timedOut);
    EXPECT_EQ(1025, run.rc) << run.result.err;
    EXPECT_TRUE(Has(run.result.err, "Type(IN) allows: 0 input stream(s). There are: 1 defined.")) << run.result.err;
    EXPECT_FALSE(box.Exists("got"));
}

}  // namespace

namespace {

using nestedrun::Child;
using standin::RunAsParent;
using standin::Taken;

// In a program run by a Nestflow stage, in writes the records the parent
// offers; here the test is that parent.

TEST(InStageNested, TakesEveryRecordTheParentOffers)
{
    Sandbox box;
    auto r = RunAsParent(box, Child({"in | out"}), {"a", "", "50% %s", "c"});
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ(4u, r.consumed);
    const std::vector<Taken> expected{{0, "a"}, {0, ""}, {0, "50% %s"}, {0, "c"}};
    EXPECT_EQ(expected, r.taken);
    EXPECT_EQ("", r.out);
}

TEST(InStageNested, ACountLeavesTheNextRecordForTheNextReader)
{
    // Two records through the first in, the rest through a second one:
    // nothing is lost and nothing is taken twice. READ and PEEK read alike.
    for (const char* operands : {"2", "READ 2", "PEEK 2", "read 2", "peek    2"}) {
        Sandbox box;
        auto r = RunAsParent(box, Child({std::string("in ") + operands + " | out", "in | out 1"}), {"a", "b", "c", "d"});
        EXPECT_EQ(0, r.exitCode) << operands << r.err;
        const std::vector<Taken> expected{{0, "a"}, {0, "b"}, {1, "c"}, {1, "d"}};
        EXPECT_EQ(expected, r.taken) << operands;
    }
}

TEST(InStageNested, AllOrNoneAtAll)
{
    struct Case {
        const char* operands;
        std::vector<Taken> taken;
    };
    const Case cases[] = {
        {"*", {{0, "a"}, {0, "b"}}},
        {"READ *", {{0, "a"}, {0, "b"}}},
        {"PEEK", {{0, "a"}, {0, "b"}}},
        {"0", {{1, "a"}, {1, "b"}}},
        {"PEEK 0", {{1, "a"}, {1, "b"}}},
        {"5", {{0, "a"}, {0, "b"}}},
    };
    for (const Case& c : cases) {
        Sandbox box;
        auto r = RunAsParent(box, Child({std::string("in ") + c.operands + " | out", "in | out 1"}), {"a", "b"});
        EXPECT_EQ(0, r.exitCode) << c.operands << r.err;
        EXPECT_EQ(c.taken, r.taken) << c.operands;
    }
}

TEST(InStageNested, ARecordRefusedBehindInStaysOffered)
{
    // take ends after one record: the second, written by in but not taken,
    // is not acknowledged, so the next in of the program finds it.
    Sandbox box;
    auto r = RunAsParent(box, Child({"in | take 1 | out", "in | out 1"}), {"a", "b", "c"});
    EXPECT_EQ(0, r.exitCode) << r.err;
    const std::vector<Taken> expected{{0, "a"}, {1, "b"}, {1, "c"}};
    EXPECT_EQ(expected, r.taken);
    EXPECT_EQ(3u, r.consumed);
}

TEST(InStageNested, EndsWhenTheInputEnds)
{
    // No records at all; a second in after the end ends at once too.
    Sandbox box;
    auto r = RunAsParent(box, Child({"in | out", "in | out 1", "literal /done/ | out 2"}), {});
    EXPECT_EQ(0, r.exitCode) << r.err;
    const std::vector<Taken> expected{{2, "done"}};
    EXPECT_EQ(expected, r.taken);
}

TEST(InStageNested, TracedRecordsShowAsRequestsOfTheParentsStreams)
{
    Sandbox box;
    auto r = RunAsParent(box, Child({"(TRACE ON) in | out 1"}), {"x"});
    EXPECT_EQ(0, r.exitCode) << r.err;
    const std::vector<Taken> expected{{1, "x"}};
    EXPECT_EQ(expected, r.taken);
    EXPECT_TRUE(Has(r.err, "Pipe:(0),Stage:(0),Type:(IN): Peek Record: 1, Stream: STDIN, Length: 1 bytes.\nData: >x<\n"))
        << r.err;
    EXPECT_TRUE(
        Has(r.err, "Pipe:(0),Stage:(1),Type:(OUT): Write Record: 1, Stream: STDOUT, Length: 1 bytes.\nData: >x<\n"))
        << r.err;
}

TEST(InStageNested, OperandsAreChecked)
{
    struct Case {
        const char* operands;
        const char* message;
    };
    const Case cases[] = {
        {"x", "Type(IN): 2033IE: Unexpected argument: 'x'."},
        {"READ PEEK", "Type(IN): 2033IE: Unexpected argument: 'PEEK'."},
        {"2 3", "Type(IN): 2033IE: Unexpected argument: '3'."},
        {"* 3", "Type(IN): 2033IE: Unexpected argument: '3'."},
        {"READ* ", "Type(IN): 2033IE: Unexpected argument: 'READ*'."},
        {"-1", "Type(IN): 2052IE: Invalid integer: -1, unsigned value in the range: 0 to 2147483647, expected."},
    };
    for (const Case& c : cases) {
        Sandbox box;
        auto r = RunAsParent(box, Child({std::string("in ") + c.operands + " | out"}), {"a"});
        EXPECT_NE(0, r.exitCode) << c.operands;
        EXPECT_TRUE(Has(r.err, c.message)) << c.operands << r.err;
        EXPECT_TRUE(r.taken.empty()) << c.operands;
        EXPECT_EQ(0u, r.consumed) << c.operands;
    }
}

}  // namespace

namespace {

using nestedrun::Child;
using nestedrun::RunNested;

// A Nestflow stage of a parent pipeline runs the program whose in stage
// reads its records, beside the sub-commands.

TEST(InStageUnderNestflow, TakesEveryRecordTheParentOffers)
{
    Sandbox box;
    PipeRun run = RunNested(box, "literal /c/ | literal /50% %s/ | literal // | literal /a/ | nestflow child | sink FILE got",
                            Child({"in | out"}));
    EXPECT_FALSE(run.result.timedOut);
    EXPECT_EQ(0, run.rc) << run.result.err;
    EXPECT_EQ("a\n\n50% %s\nc\n", box.ReadFile("got"));
}

TEST(InStageUnderNestflow, ACountLeavesTheNextRecordForTheNextReader)
{
    // Two records through in, then the third for READTO of the same program,
    // then the rest for a second in: nothing is lost or taken twice.
    for (const char* operands : {"2", "READ 2", "PEEK 2", "read 2", "peek    2"}) {
        Sandbox box;
        const std::string child = "signal on halt\naddress RXPIPE 'PIPE in " + std::string(operands) + " | out'\n"
                                  "address RXPIPE 'READTO x'\naddress RXPIPE 'OUTPUT third:'||x\n"
                                  "address RXPIPE 'PIPE in | out'\nexit rc\nhalt:\nexit rc\n";
        PipeRun run = RunNested(box, "literal /e/ | literal /d/ | literal /c/ | literal /b/ | literal /a/ |"
                                     " nestflow child | sink FILE got", child);
        EXPECT_FALSE(run.result.timedOut) << operands;
        EXPECT_EQ(0, run.rc) << operands << run.result.err;
        EXPECT_EQ("a\nb\nthird:c\nd\ne\n", box.ReadFile("got")) << operands;
    }
}

TEST(InStageUnderNestflow, AllOrNoneAtAll)
{
    struct Case {
        const char* operands;
        const char* records;
    };
    const Case cases[] = {{"*", "a\nb\nc\n"}, {"READ *", "a\nb\nc\n"}, {"0", "next:a\n"}, {"PEEK 0", "next:a\n"},
                          {"5", "a\nb\nc\n"}};
    for (const Case& c : cases) {
        Sandbox box;
        const std::string child = "signal on halt\naddress RXPIPE 'PIPE in " + std::string(c.operands) + " | out'\n"
                                  "address RXPIPE 'READTO x'\nif rc = 0 then address RXPIPE 'OUTPUT next:'||x\n"
                                  "exit 0\nhalt:\nexit rc\n";
        PipeRun run = RunNested(box, "literal /c/ | literal /b/ | literal /a/ | nestflow child | sink FILE got",
                                child);
        EXPECT_FALSE(run.result.timedOut) << c.operands;
        EXPECT_EQ(0, run.rc) << c.operands << run.result.err;
        EXPECT_EQ(c.records, box.ReadFile("got")) << c.operands;
    }
}

TEST(InStageUnderNestflow, ARecordRefusedBehindInStaysOffered)
{
    // take ends after one record: the second, written by in but not taken,
    // is not acknowledged, so READTO finds it.
    Sandbox box;
    const std::string child = "signal on halt\naddress RXPIPE 'PIPE in | take 1 | out'\n"
                              "address RXPIPE 'READTO x'\naddress RXPIPE 'OUTPUT again:'||x\nexit 0\nhalt:\nexit rc\n";
    PipeRun run = RunNested(box, "literal /c/ | literal /b/ | literal /a/ | nestflow child | sink FILE got", child);
    EXPECT_FALSE(run.result.timedOut);
    EXPECT_EQ(0, run.rc) << run.result.err;
    EXPECT_EQ("a\nagain:b\n", box.ReadFile("got"));
}

}  // namespace
