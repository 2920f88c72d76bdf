// The nestflow stage through pipe: a parent program's pipeline runs a REXX
// program in a child pipe, which takes the stage's input records with PEEKTO
// and READTO and writes its outputs with OUTPUT. And those sub-commands in a
// program that no nestflow stage started.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/harness/pipe_runner.h"

namespace {

using ductest::Has;
using ductest::Lines;
using ductest::RunResult;
using ductest::Sandbox;

// The parent: runs `spec`, says its return code as "rc N", then runs `after`.
RunResult RunParent(Sandbox& box, const std::string& spec, const std::string& after = std::string())
{
    return box.Run("signal on halt\naddress RXPIPE 'PIPE " + spec + "'\nsay 'rc' rc\n" + after +
                   "exit 0\nhalt:\nsay 'rc' rc\n" + after + "exit 0\n");
}

// Says every element of the stem, one a line, after a line with the stem's name.
std::string SayStem(const std::string& stem)
{
    return "say '" + stem + "'\ndo i = 1 to " + stem + "0\n  say " + stem + "i\nend\n";
}

// Lines of `text` from the one after `from` up to (not including) `to`.
std::vector<std::string> Between(const std::string& text, const std::string& from, const std::string& to)
{
    std::vector<std::string> all = Lines(text), part;
    bool in = false;
    for (const std::string& line : all) {
        if (in && line == to)
            break;
        if (in)
            part.push_back(line);
        if (line == from)
            in = true;
    }
    return part;
}

// A child that echoes every record it reads, to output 1 when it begins
// with "odd", else to output 0.
const char kEchoChild[] =
    "address RXPIPE\n"
    "do forever\n"
    "  'READTO rec'\n"
    "  if rc <> 0 then leave\n"
    "  if left(rec, 3) = 'odd' then 'OUTPUT 1 <'rec'>'\n"
    "  else 'OUTPUT 0 <'rec'>'\n"
    "end\n"
    "exit 0\n";

TEST(NestflowStage, ReadtoAndOutputCarryEveryRecordToTheOutputTheChildNames)
{
    Sandbox box;
    box.WriteFile("child.rex", kEchoChild);
    RunResult r = RunParent(box,
                            "(end ?) literal /even1 odd2 even3 odd4 even5/ | split | n: nestflow child | stem a."
                            " ? n: | stem b.",
                            SayStem("a.") + SayStem("b."));
    ASSERT_FALSE(r.timedOut);
    EXPECT_TRUE(Has(r.out, "rc 0\n")) << r.out << r.err;
    EXPECT_EQ(Between(r.out, "a.", "b."), (std::vector<std::string>{"<even1>", "<even3>", "<even5>"}));
    std::vector<std::string> lines = Lines(r.out);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()), (std::vector<std::string>{"<odd2>", "<odd4>"}));
    EXPECT_EQ("", r.err);
}

TEST(NestflowStage, ATracedStageShowsWhatItHandsTheChildAndWhatItTakes)
{
    Sandbox box;
    box.WriteFile("child.rex", kEchoChild);
    // Without a terminal every traced request is shown on standard error.
    RunResult r = RunParent(box, "literal /odd1/ | TRACE nestflow child | stem a.", "say a.0\n");
    ASSERT_FALSE(r.timedOut);
    EXPECT_TRUE(Has(r.out, "rc 0\n")) << r.out << r.err;
    EXPECT_TRUE(Has(r.err, "Type:(NESTFLOW): Write Record: 1, Stream: STDOUT, Length: 4 bytes.")) << r.err;
    EXPECT_TRUE(Has(r.err, "Type:(NESTFLOW): Peek Record: 1, Stream: STDOUT, Length: 6 bytes.")) << r.err;
    EXPECT_TRUE(Has(r.err, "Data: >odd1<")) << r.err;
    EXPECT_TRUE(Has(r.err, "Data: ><odd1><")) << r.err;
}

TEST(NestflowStage, RecordsWithBlanksAndPercentSignsPassUnchanged)
{
    Sandbox box;
    box.WriteFile("child.rex",
                  "address RXPIPE\n"
                  "do forever\n"
                  "  'READTO rec'\n"
                  "  if rc <> 0 then leave\n"
                  "  'OUTPUT' rec\n"
                  "end\n");
    // OUTPUT with a first word that is no number writes the whole text to
    // output 0; the blanks after the command word go with the command.
    RunResult r = RunParent(box, "literal /  100%% %s x  / | nestflow child | stem a.",
                            "say '[' || a.1 || ']'\nsay a.0\n");
    ASSERT_FALSE(r.timedOut);
    EXPECT_TRUE(Has(r.out, "rc 0\n")) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, "[100%% %s x  ]\n1\n")) << r.out;
}

TEST(NestflowStage, PeektoLeavesTheRecordPendingUntilReadtoConsumesIt)
{
    Sandbox box;
    // The writer ahead logs when each of its records is released.
    box.WriteFile("child.rex",
                  "address RXPIPE\n"
                  "'PEEKTO first'\n"
                  "'PEEKTO again'\n"
                  "log = charin('log', 1, chars('log'))\n"
                  "call stream 'log', 'c', 'close'\n"
                  "'OUTPUT peeked' first again (pos('out 0 one ->', log) > 0)\n"
                  "'READTO'\n"
                  "'OUTPUT readto' rc symbol('REC')\n"
                  "'PEEKTO next'\n"
                  "'OUTPUT next' next\n"
                  "'READTO rec'\n"
                  "'OUTPUT read' rec\n");
    RunResult r = RunParent(box, "script LOG log ; out 0 one ; out 0 two | nestflow child | stem a.", SayStem("a."));
    ASSERT_FALSE(r.timedOut);
    EXPECT_TRUE(Has(r.out, "rc 0\n")) << r.out << r.err;
    // Two peeks saw the same record and released nothing.
    EXPECT_EQ(Between(r.out + "end\n", "a.", "end"),
              (std::vector<std::string>{"peeked one one 0", "readto 0 LIT", "next two", "read two"}));
    EXPECT_TRUE(Has(box.ReadFile("log"), "out 0 two -> true")) << box.ReadFile("log");
}

TEST(NestflowStage, TheChildWritesWhileTheStageWaitsForInput)
{
    Sandbox box;
    // The writer ahead is slow: the child's records go out meanwhile, and
    // the record that comes late still reaches the child.
    box.WriteFile("child.rex",
                  "address RXPIPE\n"
                  "do i = 1 to 3\n"
                  "  'OUTPUT 0 early' i\n"
                  "end\n"
                  "'READTO rec'\n"
                  "'OUTPUT 0' rec\n");
    // The reader after the stage is slow too, so that the stage waits on
    // both of its sides at once.
    RunResult r = RunParent(box, "script ; sleep 1000 ; out 0 late | nestflow child"
                                 " | script LOG log ; sleep 300 ; read 0 ; read 0 ; read 0 ; read 0");
    ASSERT_FALSE(r.timedOut);
    EXPECT_TRUE(Has(r.out, "rc 0\n")) << r.out << r.err;
    EXPECT_EQ(Lines(box.ReadFile("log")),
              (std::vector<std::string>{"s0.2 sleep 300", "s0.2 read 0 -> true early 1", "s0.2 read 0 -> true early 2",
                                        "s0.2 read 0 -> true early 3", "s0.2 read 0 -> true late"}));
}

TEST(NestflowStage, AtTheEndOfTheInputReadtoKeepsItsVariableAndPeektoDropsIt)
{
    Sandbox box;
    box.WriteFile("child.rex",
                  "address RXPIPE\n"
                  "'READTO rec'\n"
                  "kept = 'before'\n"
                  "'READTO kept'\n"
                  "'OUTPUT readto' rc kept\n"
                  "peeked = 'before'\n"
                  "'PEEKTO peeked'\n"
                  "'OUTPUT peekto' rc symbol('PEEKED')\n"
                  "do 3\n"
                  "  'READTO'; r1 = rc; 'PEEKTO x'; r2 = rc\n"
                  "  'OUTPUT again' r1 r2\n"
                  "end\n"
                  "exit 0\n");
    RunResult r = RunParent(box, "literal /only/ | nestflow child | stem a.", SayStem("a."));
    ASSERT_FALSE(r.timedOut);
    EXPECT_TRUE(Has(r.out, "rc 0\n")) << r.out << r.err;
    EXPECT_EQ(Between(r.out + "end\n", "a.", "end"),
              (std::vector<std::string>{"readto 12 before", "peekto 12 LIT", "again 12 12", "again 12 12",
                                        "again 12 12"}));
}

TEST(NestflowStage, AWriteToAnUnconnectedOutputEndsEveryLaterOutput)
{
    Sandbox box;
    box.WriteFile("child.rex",
                  "address RXPIPE\n"
                  "'OUTPUT 0 first'; r0 = rc\n"
                  "'OUTPUT 1 lost'; r1 = rc\n"
                  "'OUTPUT 0 later'; r2 = rc\n"
                  "call lineout 'codes', r0 r1 r2\n"
                  "exit 0\n");
    RunResult r = RunParent(box, "literal /x/ | nestflow child | stem a.", SayStem("a."));
    ASSERT_FALSE(r.timedOut);
    EXPECT_TRUE(Has(r.out, "rc 0\n")) << r.out << r.err;
    EXPECT_EQ(Between(r.out + "end\n", "a.", "end"), (std::vector<std::string>{"first"}));
    EXPECT_EQ("0 12 12\n", box.ReadFile("codes"));
}

TEST(NestflowStage, TheChildsExitCodeIsTheStagesReturnCode)
{
    struct Case {
        const char* exit;
        const char* rc;
    };
    for (const Case& c : {Case{"0", "rc 0\n"}, Case{"12", "rc 12\n"}, Case{"8", "rc 8\n"}}) {
        Sandbox box;
        box.WriteFile("child.rex", std::string("address RXPIPE\n'READTO rec'\n'OUTPUT 0' rec\nexit ") + c.exit + "\n");
        RunResult r = RunParent(box, "literal /x/ | nestflow child | stem a.", SayStem("a."));
        ASSERT_FALSE(r.timedOut) << c.exit;
        EXPECT_TRUE(Has(r.out, c.rc)) << c.exit << "\n" << r.out << r.err;
        // The record came through before the child ended.
        EXPECT_TRUE(Has(r.out, "a.\nx\n")) << c.exit << "\n" << r.out;
    }
}

TEST(NestflowStage, OperandsArePassedToTheChildProgram)
{
    Sandbox box;
    box.WriteFile("child.rex",
                  "parse arg all\n"
                  "address RXPIPE 'OUTPUT [' || all || ']'\n");
    RunResult r = RunParent(box, "literal /x/ | nestflow child a  \"b c\" d | stem a.", SayStem("a."));
    ASSERT_FALSE(r.timedOut);
    EXPECT_TRUE(Has(r.out, "rc 0\n")) << r.out << r.err;
    // Split as a command line: blanks separate, quotes group and go.
    EXPECT_TRUE(Has(r.out, "a.\n[a b c d]\n")) << r.out;
}

// The stage checks child.rex; the child pipe must run that very file, not a
// namesake that pipe would find first for the bare name.
TEST(NestflowStage, TheChildRunsTheFileTheStageChecked)
{
    for (const char* namesake : {"child", "child.rexx"}) {
        SCOPED_TRACE(namesake);
        Sandbox box;
        box.WriteFile("child.rex", "address RXPIPE 'OUTPUT 0 checked'\n");
        box.WriteFile(namesake, "address RXPIPE 'OUTPUT 0 namesake'\n", 0755);
        RunResult r = RunParent(box, "literal /x/ | nestflow child | stem a.", SayStem("a."));
        ASSERT_FALSE(r.timedOut);
        EXPECT_TRUE(Has(r.out, "rc 0\na.\nchecked\n")) << r.out << r.err;
    }
}

TEST(NestflowStage, AnswersToItsOtherNamesAndAQuotedProgramName)
{
    for (const char* stage : {"CALL child", "subpipe child", "sub child", "nestflow \"child\"", "nestflow child.rex"}) {
        Sandbox box;
        box.WriteFile("child.rex", kEchoChild);
        RunResult r = RunParent(box, std::string("literal /r/ | ") + stage + " | stem a.", SayStem("a."));
        ASSERT_FALSE(r.timedOut) << stage;
        EXPECT_TRUE(Has(r.out, "rc 0\na.\n<r>\n")) << stage << "\n" << r.out << r.err;
    }
}

TEST(NestflowStage, TheChildRunsPipelinesOfItsOwn)
{
    Sandbox box;
    box.WriteFile("child.rex",
                  "address RXPIPE\n"
                  "'READTO rec'\n"
                  "'PIPE literal /' || rec || '/ | stem s.'\n"
                  "'OUTPUT 0 inner' s.0 s.1\n");
    RunResult r = RunParent(box, "literal /outer/ | nestflow child | stem a.", SayStem("a."));
    ASSERT_FALSE(r.timedOut);
    EXPECT_TRUE(Has(r.out, "rc 0\n")) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, "a.\ninner 1 outer\n")) << r.out;
}

TEST(NestflowStage, AStoppedRunStopsTheChildsRunToo)
{
    Sandbox box;
    // The child's own pipeline would sleep for a minute.
    box.WriteFile("child.rex",
                  "signal on halt\n"
                  "address RXPIPE 'PIPE script ; sleep 60000'\n"
                  "halt:\n"
                  "call lineout 'child', 'ended' rc\n"
                  "exit 0\n");
    auto start = std::chrono::steady_clock::now();
    RunResult r = RunParent(box, "(end ?) literal /x/ | nestflow child ? script ; sleep 300 ; rc 5");
    ASSERT_FALSE(r.timedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_TRUE(Has(r.out, "rc 5\n")) << r.out << r.err;
    EXPECT_TRUE(Has(box.ReadFile("child"), "ended")) << box.ReadFile("child");
}

TEST(NestflowStage, RefusedOperands)
{
    struct Case {
        const char* spec;
        const char* message;
    };
    const Case cases[] = {
        {"literal /x/ | nestflow", "2001"},
        {"literal /x/ | nestflow \"child", "2015"},
        {"literal /x/ | nestflow missing", "2002"},
        {"literal /x/ | nestflow child \"a", "2015"},
    };
    for (const Case& c : cases) {
        Sandbox box;
        box.WriteFile("child.rex", kEchoChild);
        RunResult r = RunParent(box, c.spec);
        ASSERT_FALSE(r.timedOut) << c.spec;
        EXPECT_TRUE(Has(r.out, std::string("rc ") + c.message + "\n")) << c.spec << "\n" << r.out << r.err;
        EXPECT_TRUE(Has(r.err, c.message)) << c.spec << "\n" << r.err;
    }
}

TEST(NestflowStage, BadTargetsAreRefusedInTheChild)
{
    struct Case {
        const char* command;
        const char* message;
    };
    const Case cases[] = {
        {"PEEKTO", "1035: PEEKTO requires"},
        {"PEEKTO rec more", "1029: Unexpected argument: ' more'"},
        {"PEEKTO rec ", "1029: Unexpected argument: ' '"},
        {"READTO rec more", "1029: Unexpected argument: ' more'"},
        {"PEEKTO 9abc", "1019: Invalid ooRexx variable name: '9abc'"},
        {"PEEKTO st", "1018: Incomplete argument: 'st'"},
        // There are no arrays: an item target names none.
        {"PEEKTO arr[1]", "1003: Unknown ooRexx array: 'arr'"},
    };
    for (const Case& c : cases) {
        Sandbox box;
        box.WriteFile("child.rex", std::string("signal on halt\nst.1 = 'x'\naddress RXPIPE '") + c.command +
                                       "'\nhalt:\ncall lineout 'rc', rc\nexit 0\n");
        RunResult r = RunParent(box, "literal /x/ | nestflow child");
        ASSERT_FALSE(r.timedOut) << c.command;
        EXPECT_TRUE(Has(r.err, c.message)) << c.command << "\n" << r.err;
        EXPECT_EQ(std::string(c.message).substr(0, 4) + "\n", box.ReadFile("rc")) << c.command;
    }
}

TEST(NestflowStage, ARecordTooLongForTheOutSegmentIsRefusedWithAMessage)
{
    Sandbox box;
    // Records of up to 65536 bytes: a write holds at most 65536 - 10 of them.
    box.WriteFile("child.rex",
                  "signal on halt\n"
                  "address RXPIPE\n"
                  "'OUTPUT 0' copies('x', 65526)\n"
                  "'OUTPUT 0' copies('y', 65527)\n"
                  "halt:\n"
                  "call lineout 'rc', rc\n"
                  "exit 0\n");
    RunResult r = RunParent(box, "literal /x/ | nestflow child | stem a.", SayStem("a."));
    ASSERT_FALSE(r.timedOut);
    EXPECT_TRUE(Has(r.err, "1036: The record of length: 65527, exceeds the maximum length of: 65526")) << r.err;
    EXPECT_EQ("1036\n", box.ReadFile("rc"));
    // The record that fits came through whole, the other not at all.
    EXPECT_TRUE(Has(r.out, "a.\n" + std::string(65526, 'x') + "\n")) << r.out.substr(0, 200);
    EXPECT_FALSE(Has(r.out, "yyy")) << r.out.substr(0, 200);
}

// The exchange ends a record at its first NUL byte: such a record is refused
// whole, on either side, and never arrives cut.
TEST(NestflowStage, ARecordWithANulByteIsRefusedNotCut)
{
    Sandbox box;
    box.WriteFile("child.rex",
                  "signal on halt\n"
                  "address RXPIPE\n"
                  "'OUTPUT 0 ab' || '00'x || 'cd'\n"
                  "halt:\n"
                  "call lineout 'rc', rc\n"
                  "exit 0\n");
    RunResult r = RunParent(box, "literal /x/ | nestflow child | stem a.", "say 'count' a.0\n");
    ASSERT_FALSE(r.timedOut);
    EXPECT_TRUE(Has(r.err, "1037: The record holds a NUL character at position: 3")) << r.err;
    EXPECT_EQ("1037\n", box.ReadFile("rc"));
    EXPECT_TRUE(Has(r.out, "count 0\n")) << r.out;

    // From the stage to the child: the child sees the end of its input.
    box.WriteFile("reader.rex",
                  "address RXPIPE\n"
                  "'READTO r'\n"
                  "call lineout 'got', rc\n"
                  "exit 0\n");
    r = box.Run("v = 'a' || '00'x || 'b'\naddress RXPIPE 'PIPE var v | nestflow reader | hole'\nsay 'rc' rc\n");
    ASSERT_FALSE(r.timedOut);
    EXPECT_TRUE(Has(r.err, "2005")) << r.err;
    EXPECT_TRUE(Has(r.err, "a record without NUL characters expected")) << r.err;
    EXPECT_EQ("12\n", box.ReadFile("got"));
}

TEST(Subcommands, PeektoAndReadtoNeedANestflowParent)
{
    for (const char* command : {"PEEKTO rec", "READTO rec", "READTO"}) {
        Sandbox box;
        RunResult r = box.Run(std::string("signal on halt\naddress RXPIPE '") + command +
                              "'\nsay 'rc' rc\nexit 0\nhalt:\nsay 'halt' rc\nexit 0\n");
        ASSERT_FALSE(r.timedOut) << command;
        EXPECT_TRUE(Has(r.out, "halt 1034\n")) << command << "\n" << r.out;
        EXPECT_TRUE(Has(r.err, "1034: PIPE sub-command '" + std::string(command).substr(0, 6) + "'")) << r.err;
    }
}

TEST(Subcommands, OutputWithoutAParentWritesToTheStandardStreams)
{
    Sandbox box;
    RunResult r = box.Run("address RXPIPE\n"
                          "'OUTPUT 0 to out 100%'\n"
                          "'OUTPUT plain  words kept  '\n"
                          "'OUTPUT 2 to err %s'\n"
                          "'OUTPUT 1'\n"
                          "say 'rc' rc\n");
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ("to out 100%\nplain  words kept  \nrc 0\n", r.out);
    EXPECT_EQ("to err %s\n\n", r.err);
}

TEST(Subcommands, OutputRefusesANegativeOrOversizedStream)
{
    for (const char* word : {"-1", "2147483648", "99999999999999999999"}) {
        Sandbox box;
        RunResult r = box.Run(std::string("signal on halt\naddress RXPIPE 'OUTPUT ") + word +
                              " text'\nexit 0\nhalt:\nsay 'halt' rc\nexit 0\n");
        ASSERT_FALSE(r.timedOut) << word;
        EXPECT_TRUE(Has(r.out, "halt 1032\n")) << word << "\n" << r.out;
        EXPECT_TRUE(Has(r.err, std::string("1032: Invalid integer: ") + word + ", unsigned value in the range: 1 to 2147483647"))
            << r.err;
        EXPECT_FALSE(Has(r.out, "text")) << word;
    }
}

}  // namespace
