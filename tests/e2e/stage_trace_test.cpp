// The interactive trace through pipe: the TRACE option and stage prefix, the
// display of each request, every command of the prompt under a
// pseudo-terminal, the count and sequence shared with a child pipe on the
// same console, the trace asked for by a parent, and runs that go on to the
// same records as untraced ones.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/harness/pipe_runner.h"

namespace {

using ductest::Has;
using ductest::PtyStep;
using ductest::RunResult;
using ductest::Screen;
using ductest::Sandbox;

// A failed command raises HALT; its handler reports the code as well and
// goes on with the next command.
std::string Programs(const std::vector<std::string>& specs)
{
    std::string text;
    for (size_t i = 0; i < specs.size(); ++i) {
        const std::string n = std::to_string(i);
        text += "signal on halt\nstep = " + n + "\naddress RXPIPE 'PIPE " + specs[i] + "'\nsay 'rc' rc\nnext" + n +
                ":\n";
    }
    text += "exit 0\nhalt:\nsay 'rc' rc\nsignal value 'NEXT'step\n";
    return text;
}

std::string Program(const std::string& spec)
{
    return Programs({spec});
}


size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// The headers of the displays, in the order shown: the text up to the
// request's kind word.
std::vector<std::string> Headers(const std::string& screen)
{
    std::vector<std::string> headers;
    for (const std::string& line : ductest::Lines(screen)) {
        size_t at = line.find(" Pipe:(");
        if (at != 10 || line.find_first_not_of("0123456789") != 10)
            continue;
        size_t end = line.find(" Record: ");
        headers.push_back(line.substr(0, end));
    }
    return headers;
}

// How many prompts the screen shows before the display of `sequence`.
size_t PromptsBefore(const std::string& screen, int sequence)
{
    char key[32];
    std::snprintf(key, sizeof key, "%.10d Pipe:", sequence);
    size_t at = screen.find(key);
    return at == std::string::npos ? static_cast<size_t>(-1) : Occurrences(screen.substr(0, at), "trace ?: ");
}

const char kUsage[] = "\n\nUsage:\n\n"
                      "  <enter>       - run the next input/output record request.\n"
                      "  End           - stop tracing and quiesce the pipeline.\n"
                      "  HeLP          - display this help list.\n"
                      "  Off           - stop tracing and allow the pipeline to run to completion.\n"
                      "  SouRCe        - display the source pipeline.\n"
                      "  Run <count|*> - run <count> number or all of the next input/output record requests.\n\n";

// ---- Without a terminal nobody can answer: every request is shown on standard error ----

TEST(TraceDisplay, EveryRequestOfTheRunIsShownAfterTheHelp)
{
    Sandbox box;
    RunResult r = box.Run(Program("(TRACE ON) literal /a%db/ | pass | hole"));
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ("rc 0\n", r.out) << r.err;
    const std::string record = " Record: 1, Stream: 0, Length: 4 bytes.\nData: >a%db<\n      >| - - - \n"
                               "       a % d b \n       61256462\n\n";
    EXPECT_EQ(std::string("Ductora v2.0, tracing source: (TRACE ON) literal /a%db/ | pass | hole") + kUsage +
                  "0000000001 Pipe:(0),Stage:(0),Type:(LITERAL): Write" + record +
                  "0000000002 Pipe:(0),Stage:(1),Type:(PASS): Peek" + record +
                  "0000000003 Pipe:(0),Stage:(1),Type:(PASS): Write" + record +
                  "0000000004 Pipe:(0),Stage:(2),Type:(HOLE): Read" + record,
              r.err);
}

TEST(TraceDisplay, EmptyRecordsNamedPipelinesAndStandardStreams)
{
    Sandbox box;
    RunResult r = box.Run(Program("(TRACE ON NAME Main) literal // | script ; read 0 ; trace 0 -1 in ; trace 3 -2 "
                                  "out ; trace 3 -3 err ; trace 1 7 x"));
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ("rc 0\n", r.out) << r.err;
    EXPECT_TRUE(Has(r.err, "0000000001 Pipe:(0,Main),Stage:(0),Type:(LITERAL): Write Record: 1, Stream: 0, Length: 0 "
                           "bytes.\nData: >(null)<\n\n"))
        << r.err;
    EXPECT_TRUE(Has(r.err, "0000000002 Pipe:(0,Main),Stage:(1),Type:(SCRIPT): Read Record: 1, Stream: 0, Length: 0 "
                           "bytes.\nData: >(null)<\n\n"))
        << r.err;
    EXPECT_TRUE(Has(r.err, "0000000003 Pipe:(0,Main),Stage:(1),Type:(SCRIPT): Peek Record: 1, Stream: STDIN, Length: "
                           "2 bytes.\nData: >in<\n"))
        << r.err;
    EXPECT_TRUE(Has(r.err, "0000000004 Pipe:(0,Main),Stage:(1),Type:(SCRIPT): Write Record: 2, Stream: STDOUT, "
                           "Length: 3 bytes.\nData: >out<\n"))
        << r.err;
    EXPECT_TRUE(Has(r.err, "0000000005 Pipe:(0,Main),Stage:(1),Type:(SCRIPT): Write Record: 3, Stream: STDERR, "
                           "Length: 3 bytes.\nData: >err<\n"))
        << r.err;
    EXPECT_TRUE(Has(r.err, "0000000006 Pipe:(0,Main),Stage:(1),Type:(SCRIPT): Read Record: 4, Stream: 7, Length: 1 "
                           "bytes.\nData: >x<\n"))
        << r.err;
    EXPECT_EQ(6u, Headers(r.err).size()) << r.err;
}

// A take from a later input names that input, as the stage asked for it.
TEST(TraceDisplay, ATakeFromALaterInputNamesItsStream)
{
    Sandbox box;
    RunResult r = box.Run(Program("(TRACE ON END ?) literal /x/ | a: pass IN 1 | hole ? literal /y/ | a:"));
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ("rc 0\n", r.out) << r.err;
    EXPECT_TRUE(Has(r.err, "Stage:(1),Type:(PASS): Peek Record: 1, Stream: 1, Length: 1 bytes.\nData: >y<\n"))
        << r.err;
}

// A tab would break the columns, an escape sequence would clear or retitle
// the terminal: every control byte shows as a blank, with its true code.
TEST(TraceDisplay, ControlBytesShowAsBlanksWithTheirCodes)
{
    struct Case {
        const char* hex;
        std::string shown;
    } cases[] = {
        {"610962", "Length: 3 bytes.\nData: >a b<\n      >| - - \n       a   b \n       610962\n\n"},
        {"1B5B324A1B5D303B74077F",
         "Length: 11 bytes.\nData: > [2J ]0;t  <\n      >| - - - + - - - - | - \n"
         "         [ 2 J   ] 0 ; t     \n       1B5B324A1B5D303B74077F\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        Sandbox box;
        RunResult r = box.Run(Program(std::string("(TRACE ON) literal x") + c.hex + " | hole"));
        EXPECT_EQ("rc 0\n", r.out) << r.err;
        EXPECT_TRUE(Has(r.err, "0000000002 Pipe:(0),Stage:(1),Type:(HOLE): Read Record: 1, Stream: 0, " + c.shown))
            << r.err;
        EXPECT_EQ(std::string::npos, r.err.find('\x1b')) << r.err;
    }
}

TEST(TraceDisplay, TracedRunGivesTheSameRecordsAsAnUntracedOne)
{
    Sandbox box;
    RunResult plain = box.Run(Program("gen 300 PREFIX r | pass | sink FILE plain"));
    RunResult traced = box.Run(Program("(TRACE ON) gen 300 PREFIX r | pass | sink FILE traced"));
    EXPECT_EQ("rc 0\n", plain.out) << plain.err;
    EXPECT_EQ("rc 0\n", traced.out) << traced.err;
    EXPECT_EQ("", plain.err);
    const std::string records = box.ReadFile("plain");
    EXPECT_EQ(300u, ductest::Lines(records).size());
    EXPECT_EQ(records, box.ReadFile("traced"));
    // gen writes, pass peeks and writes, sink reads: four requests a record.
    const std::vector<std::string> headers = Headers(traced.err);
    ASSERT_EQ(1200u, headers.size()) << traced.err.substr(0, 2000);
    for (size_t i = 0; i < headers.size(); ++i) {
        char number[32];
        std::snprintf(number, sizeof number, "%.10zu", i + 1);
        ASSERT_EQ(number, headers[i].substr(0, 10));
    }
    EXPECT_TRUE(Has(traced.err, "0000001200 Pipe:(0),Stage:(2),Type:(SINK): Read Record: 300, Stream: 0, Length: 4 "
                                "bytes.\nData: >r300<\n"))
        << traced.err.substr(traced.err.size() - 500);
}

TEST(TraceOption, FormsAndRefusals)
{
    struct Case {
        const char* spec;
        long long rc;
        size_t displays;
        const char* shown;  // part of standard error
    } cases[] = {
        {"(TRACE ON) literal /a/ | hole", 0, 2, "Type:(LITERAL): Write Record: 1"},
        {"(trc on) literal /a/ | hole", 0, 2, "Type:(HOLE): Read Record: 1"},
        {"(Trace On) literal /a/ | hole", 0, 2, "tracing source: (Trace On) literal /a/ | hole\n"},
        {"(TRACE OFF) literal /a/ | hole", 0, 0, ""},
        // The prefix traces its own stage only.
        {"literal /a/ | trace hole", 0, 1, "0000000001 Pipe:(0),Stage:(1),Type:(HOLE): Read Record: 1"},
        {"(TRACE OFF) literal /a/ | TRACE hole", 0, 1, "0000000001 Pipe:(0),Stage:(1),Type:(HOLE): Read"},
        // The option traces every stage parsed after it, in later pipelines too.
        {"(END ?) literal /a/ | hole ? (TRACE ON) literal /b/ | hole", 0, 2, "Stage:(0),Type:(LITERAL): Write"},
        {"(TRACE) literal /a/", 1014, 0, "1014: Pipe(0): Missing TRACE assignment, a value of ON or OFF expected."},
        {"(TRACE maybe) literal /a/", 1015, 0,
         "1015: Pipe(0): Invalid TRACE option: 'maybe', a value of ON or OFF expected."},
        {"(TRACE ON TRC OFF) literal /a/", 1012, 0, "1012: Pipe(0): Option: 'TRACE' already defined."},
        {"(END ? TRACE ON) literal /a/ ? (TRACE OFF) hole", 1012, 0, "1012: Pipe(1): Option: 'TRACE' already defined."},
        {"literal /a/ | TRACE", 1006, 0, "1006: Pipe(0),Stage(1), Null stage found, command expected."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        Sandbox box;
        RunResult r = box.Run(Program(c.spec));
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ("rc " + std::to_string(c.rc) + "\n", r.out) << r.err;
        EXPECT_EQ(c.displays, Headers(r.err).size()) << r.err;
        EXPECT_TRUE(Has(r.err, c.shown)) << r.err;
        // A refused command shows no help.
        EXPECT_EQ(c.displays > 0, Has(r.err, "tracing source:")) << r.err;
    }
}

TEST(TraceOption, SegmentThatCannotBeMadeEndsTheCommandWith1030)
{
    Sandbox box;
    // The private directory of the console's objects is refused when others
    // may enter it.
    ASSERT_EQ(0, mkdir(box.Path("run").c_str(), 0700) == 0 || errno == EEXIST ? 0 : -1);
    ASSERT_EQ(0, mkdir(box.Path("run/ductora").c_str(), 0755));
    ASSERT_EQ(0, chmod(box.Path("run/ductora").c_str(), 0755));
    RunResult r = box.Run(Programs({"(TRACE ON) literal /a/ | sink FILE out", "literal /b/ | sink FILE out2"}));
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ("rc 1030\n", r.out.substr(0, r.out.find('\n') + 1)) << r.err;
    EXPECT_TRUE(Has(r.err, "PIPE: Error 1030: Cannot create TRACE shared segment: Local\\TraceSharedSeg-00000000.\n"))
        << r.err;
    EXPECT_FALSE(box.Exists("out"));
}

TEST(TraceParent, ChildPipeTracesEveryCommandWhenItsParentAsks)
{
    Sandbox box;
    box.WriteFile("child.rexx", "address RXPIPE 'PIPE literal /c/ | sink FILE cout'\n"
                                "address RXPIPE 'PIPE literal /d/ | sink FILE dout'\nexit 0\n");
    // The parent itself traces nothing.
    RunResult r = box.Run(Program("literal /x/ | launch MARK " + ductest::InstalledPipe() + " child.rexx | sink FILE out"));
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ("rc 0\n", r.out) << r.err;
    EXPECT_EQ("x\n", box.ReadFile("out"));
    EXPECT_EQ("c\n", box.ReadFile("cout"));
    EXPECT_EQ("d\n", box.ReadFile("dout"));
    // Both commands of the child trace; the help once per console, while the
    // child holds its marker.
    EXPECT_EQ(1u, Occurrences(r.err, "tracing source: literal /c/ | sink FILE cout\n")) << r.err;
    EXPECT_EQ(0u, Occurrences(r.err, "tracing source: literal /d/")) << r.err;
    const std::vector<std::string> expected = {
        "0000000001 Pipe:(0),Stage:(0),Type:(LITERAL): Write", "0000000002 Pipe:(0),Stage:(1),Type:(SINK): Read",
        "0000000001 Pipe:(0),Stage:(0),Type:(LITERAL): Write", "0000000002 Pipe:(0),Stage:(1),Type:(SINK): Read"};
    EXPECT_EQ(expected, Headers(r.err)) << r.err;
}

// ---- The prompt, under a pseudo-terminal ----

TEST(TracePrompt, EnterRunCountAndRunAll)
{
    Sandbox box;
    // Six requests: gen writes and sink reads each of three records.
    RunResult r = box.RunPty(Program("(TRACE ON) gen 3 PREFIX r | sink FILE out"),
                             {{"trace ?: ", "\n"}, {"trace ?: ", "run 3\n"}, {"trace ?: ", "R *\n"}});
    EXPECT_FALSE(r.timedOut) << r.out;
    const std::string screen = Screen(r.out);
    EXPECT_TRUE(Has(screen, "rc 0\n")) << screen;
    EXPECT_EQ("r1\nr2\nr3\n", box.ReadFile("out"));
    EXPECT_EQ(3u, Occurrences(screen, "trace ?: ")) << screen;
    // Enter shows one request; Run 3 this one and the next two; Run * the rest.
    const size_t prompts[] = {1, 2, 2, 2, 3, 3};
    for (int sequence = 1; sequence <= 6; ++sequence)
        EXPECT_EQ(prompts[sequence - 1], PromptsBefore(screen, sequence)) << sequence << "\n" << screen;
    // The command is echoed and followed by an empty line.
    EXPECT_TRUE(Has(screen, "trace ?: run 3\n\n0000000002 Pipe:(0),Stage:(1),Type:(SINK): Read Record: 1")) << screen;
    EXPECT_EQ(6u, Headers(screen).size()) << screen;
}

TEST(TracePrompt, InvalidCommandsAreRefusedAndPromptAgain)
{
    Sandbox box;
    const std::string range = "A count in the range: 1 to 2147483647, expected.";
    struct Case {
        const char* typed;
        std::string insert;
    } cases[] = {
        {"run 0", range},      {"Run -1", range}, {"run x", range}, {"run 12345678901", range},
        {"run 2 3", ""},       {"bogus", ""},     {"help me", ""},  {"off now", ""},
        {"run 50%x", range},
    };
    std::vector<PtyStep> steps;
    for (const Case& c : cases)
        steps.push_back({"trace ?: ", std::string(c.typed) + "\n"});
    steps.push_back({"trace ?: ", "run *\n"});
    RunResult r = box.RunPty(Program("(TRACE ON) gen 2 PREFIX r | sink FILE out"), steps);
    EXPECT_FALSE(r.timedOut) << r.out;
    const std::string screen = Screen(r.out);
    for (const Case& c : cases)
        EXPECT_TRUE(Has(screen, std::string("PIPE: Error 1033: Invalid TRACE command: '") + c.typed + "'. " + c.insert +
                                    "\n\n  Usage: <enter>|End|HeLP|Off|SouRCe|Run <count|*>\n"))
            << c.typed << "\n"
            << screen;
    // Nothing was shown before the valid command, and the refusals change
    // neither the return code nor tracing.
    EXPECT_EQ(10u, PromptsBefore(screen, 1)) << screen;
    EXPECT_EQ(4u, Headers(screen).size()) << screen;
    EXPECT_TRUE(Has(screen, "rc 0\n")) << screen;
    EXPECT_EQ("r1\nr2\n", box.ReadFile("out"));
}

TEST(TracePrompt, HelpAndSourceShowTheirTextsAndPromptAgain)
{
    Sandbox box;
    const std::string spec = "(TRACE ON) gen 2 PREFIX %r | sink FILE out";
    RunResult r = box.RunPty(Program(spec), {{"trace ?: ", "h\n"},
                                             {"trace ?: ", "HLP\n"},
                                             {"trace ?: ", "help\n"},
                                             {"trace ?: ", "s\n"},
                                             {"trace ?: ", "Src\n"},
                                             {"trace ?: ", "SOURCE\n"},
                                             {"trace ?: ", "r *\n"}});
    EXPECT_FALSE(r.timedOut) << r.out;
    const std::string screen = Screen(r.out);
    // The run's own help, then one for each of the three.
    EXPECT_EQ(4u, Occurrences(screen, "Ductora v2.0, tracing source: " + spec + kUsage)) << screen;
    EXPECT_EQ(3u, Occurrences(screen, "\n> " + spec + "\n\n\n")) << screen;
    EXPECT_EQ(7u, PromptsBefore(screen, 1)) << screen;
    EXPECT_EQ(4u, Headers(screen).size()) << screen;
    EXPECT_TRUE(Has(screen, "rc 0\n")) << screen;
    EXPECT_EQ("%r1\n%r2\n", box.ReadFile("out"));
}

TEST(TracePrompt, EndQuiescesTheRunAndLaterTracedCommandsOfTheProcess)
{
    Sandbox box;
    RunResult r = box.RunPty(Programs({"(TRACE ON) gen 5 PREFIX r | sink FILE out", "(TRACE ON) literal /x/ | sink FILE out2",
                                      "literal /y/ | sink FILE out3"}),
                             {{"trace ?: ", "\n"}, {"trace ?: ", "\n"}, {"trace ?: ", "E\n"}});
    EXPECT_FALSE(r.timedOut) << r.out;
    const std::string screen = Screen(r.out);
    // The return code stays as it was.
    EXPECT_EQ(3u, Occurrences(screen, "rc 0\n")) << screen;
    EXPECT_EQ(3u, Occurrences(screen, "trace ?: ")) << screen;
    // The request at the End prompt is not shown, nor any later one.
    EXPECT_EQ(2u, Headers(screen).size()) << screen;
    EXPECT_EQ("r1\n", box.ReadFile("out"));
    // The next traced command meets the End at its first request.
    EXPECT_EQ("", box.ReadFile("out2"));
    EXPECT_EQ("y\n", box.ReadFile("out3"));
}

TEST(TracePrompt, OffLetsTheRunFinishAndLaterCommandsMeetItAtTheirPrompt)
{
    Sandbox box;
    RunResult r = box.RunPty(Programs({"(TRACE ON) gen 4 PREFIX r | pass | sink FILE out",
                                      "literal /x/ | TRACE sink FILE out2"}),
                             {{"trace ?: ", "\n"}, {"trace ?: ", "OFF\n"}});
    EXPECT_FALSE(r.timedOut) << r.out;
    const std::string screen = Screen(r.out);
    EXPECT_EQ(2u, Occurrences(screen, "rc 0\n")) << screen;
    EXPECT_EQ("r1\nr2\nr3\nr4\n", box.ReadFile("out"));
    EXPECT_EQ("x\n", box.ReadFile("out2"));
    EXPECT_EQ(2u, Occurrences(screen, "trace ?: ")) << screen;
    EXPECT_EQ(1u, Headers(screen).size()) << screen;
    // The help once per console.
    EXPECT_EQ(1u, Occurrences(screen, "tracing source:")) << screen;
}

TEST(TracePrompt, EndOfFileAtThePromptShowsTheRestWithoutPrompting)
{
    Sandbox box;
    RunResult r =
        box.RunPty(Program("(TRACE ON) gen 2 PREFIX r | sink FILE out"), {{"trace ?: ", "\n"}, {"trace ?: ", "\x04"}});
    EXPECT_FALSE(r.timedOut) << r.out;
    const std::string screen = Screen(r.out);
    EXPECT_TRUE(Has(screen, "rc 0\n")) << screen;
    EXPECT_EQ("r1\nr2\n", box.ReadFile("out"));
    EXPECT_EQ(2u, Occurrences(screen, "trace ?: ")) << screen;
    EXPECT_EQ(4u, Headers(screen).size()) << screen;
}

TEST(TracePrompt, RunAllReachesAChildPipeOnTheSameConsole)
{
    Sandbox box;
    box.WriteFile("child.rexx", "address RXPIPE 'PIPE (TRACE ON) literal /c/ | sink FILE cout'\nexit 0\n");
    RunResult r = box.RunPty(
        Program("(TRACE ON) literal /p/ | launch " + ductest::InstalledPipe() + " child.rexx | sink FILE out"),
        {{"trace ?: ", "run *\n"}});
    EXPECT_FALSE(r.timedOut) << r.out;
    const std::string screen = Screen(r.out);
    EXPECT_TRUE(Has(screen, "rc 0\n")) << screen;
    EXPECT_EQ("p\n", box.ReadFile("out"));
    EXPECT_EQ("c\n", box.ReadFile("cout"));
    // One prompt and one help for both processes; the sequence runs on
    // across them.
    EXPECT_EQ(1u, Occurrences(screen, "trace ?: ")) << screen;
    EXPECT_EQ(1u, Occurrences(screen, "tracing source:")) << screen;
    const std::vector<std::string> expected = {
        "0000000001 Pipe:(0),Stage:(0),Type:(LITERAL): Write", "0000000002 Pipe:(0),Stage:(1),Type:(LAUNCH): Peek",
        "0000000003 Pipe:(0),Stage:(0),Type:(LITERAL): Write", "0000000004 Pipe:(0),Stage:(1),Type:(SINK): Read",
        "0000000005 Pipe:(0),Stage:(1),Type:(LAUNCH): Write",  "0000000006 Pipe:(0),Stage:(2),Type:(SINK): Read"};
    EXPECT_EQ(expected, Headers(screen)) << screen;
}

TEST(TracePrompt, FailingStageEndsThePromptWithoutAKeystroke)
{
    Sandbox box;
    box.SetTimeout(std::chrono::seconds(20));
    // The traced stage waits at the prompt while a stage of the other
    // pipeline fails; a later command still gets the console.
    RunResult r = box.RunPty(Programs({"(END ?) TRACE literal /a/ | sink FILE out ? script ; sleep 300 ; rc 4",
                                       "literal /after/ | console"}),
                             {});
    EXPECT_FALSE(r.timedOut) << r.out;
    const std::string screen = Screen(r.out);
    EXPECT_EQ(1u, Occurrences(screen, "trace ?: ")) << screen;
    EXPECT_TRUE(Has(screen, "trace ?: \n")) << screen;
    EXPECT_TRUE(Has(screen, "rc 4\n")) << screen;
    EXPECT_TRUE(Has(screen, "\nafter\n")) << screen;
    EXPECT_EQ(0u, Headers(screen).size()) << screen;
    EXPECT_EQ("", box.ReadFile("out"));
}

}  // namespace
