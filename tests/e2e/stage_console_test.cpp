// The console stage through pipe: display mode with and without delimiters,
// the operand refusals, and the source mode under a pseudo-terminal with its
// prompts, its entries, its end text, and a run that stops while it waits.
#include <gtest/gtest.h>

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

// A failed command raises HALT; its handler reports the code as well.
std::string Program(const std::string& spec)
{
    return "signal on halt\naddress RXPIPE 'PIPE " + spec + "'\nsay 'rc' rc\nexit 0\nhalt:\nsay 'rc' rc\nexit 0\n";
}

long long ReturnCode(const RunResult& result)
{
    size_t at = result.out.rfind("rc ");
    return at == std::string::npos ? -1 : std::atoll(result.out.c_str() + at + 3);
}

// ---- Display mode, without a terminal: its lines arrive on standard error ----

TEST(ConsoleDisplay, ShowsEachRecordFramedAndPassesItOnUnchanged)
{
    struct Case {
        const char* operands;
        const char* shown;
    } cases[] = {
        {"", "abc\n%d%s\n\n"},
        {"DELIM >,<", ">abc<\n>%d%s<\n><\n"},
        {"delimpair x5b , x5d", "[abc]\n[%d%s]\n[]\n"},
        {"DELIM b00101000,b00101001", "(abc)\n(%d%s)\n()\n"},
        // The comma itself can frame a record.
        {"DELIM ,,;", ",abc;\n,%d%s;\n,;\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operands);
        Sandbox box;
        RunResult r = box.Run(Program(std::string("literal // | literal /%d%s/ | literal /abc/ | console ") +
                                      c.operands + " | sink FILE out"));
        EXPECT_EQ(0, ReturnCode(r)) << r.err;
        EXPECT_EQ(c.shown, r.err);
        EXPECT_EQ("abc\n%d%s\n\n", box.ReadFile("out"));
    }
}

TEST(ConsoleDisplay, WithoutOutputShowsEveryRecordUntilEndOfFile)
{
    Sandbox box;
    RunResult r = box.Run(Program("gen 3 PREFIX r | console"));
    EXPECT_EQ(0, ReturnCode(r)) << r.err;
    EXPECT_EQ("r1\nr2\nr3\n", r.err);
}

TEST(ConsoleDisplay, SeveredOutputEndsItAtTheNextRecord)
{
    Sandbox box;
    RunResult r = box.Run(Program("gen 5 PREFIX r LOG log | console | script LOG log ; read 0 ; severin 0 ; sleep 200"));
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(0, ReturnCode(r)) << r.err;
    // Record 2 is shown, its write is refused, and the stage ends.
    EXPECT_EQ("r1\nr2\n", r.err);
    EXPECT_FALSE(Has(box.ReadFile("log"), "gen done 3")) << box.ReadFile("log");
}

TEST(ConsoleOperands, RefusedWithTheirMessages)
{
    struct Case {
        const char* spec;
        long long rc;
        const char* message;
    } cases[] = {
        {"literal /a/ | console DELIM a", 2015, "Stage(1),Type(CONSOLE): 2015IE: Missing argument: ',' expected."},
        {"literal /a/ | console DELIM a ;b", 2005, "Stage(1),Type(CONSOLE): 2005IE: Invalid argument: ';b', , expected."},
        // The character operand takes the text up to a blank or a comma.
        {"literal /a/ | console DELIM a;b", 2047, "Stage(1),Type(CONSOLE): 2047IE: Invalid argument: 'a;b',"},
        {"literal /a/ | console DELIM a,", 2035, "Stage(1),Type(CONSOLE): 2035IE: Missing argument, single character"},
        {"literal /a/ | console DELIM a,b c", 2033, "Stage(1),Type(CONSOLE): 2033IE: Unexpected argument: 'c'."},
        {"literal /a/ | console FRAME a,b", 2034,
         "Stage(1),Type(CONSOLE): 2034IE: Invalid argument: 'FRAME a,b', operand expected."},
        {"console DELIM a,b | sink", 2007,
         "Stage(0),Type(CONSOLE): 2007IE: Invalid argument: 'DELIM a,b', operand: 'EOF' expected."},
        {"console EOF | sink", 2019, "Stage(0),Type(CONSOLE): 2019IE: Missing argument, delimited string expected."},
        {"console EOF // | sink", 2023, "Stage(0),Type(CONSOLE): 2023IE: Null delimited string at: '//'."},
        {"console eof /q/ x | sink", 2033, "Stage(0),Type(CONSOLE): 2033IE: Unexpected argument: 'x'."},
        // At the head of a later pipeline it is a display and needs its input.
        {"(end ?) literal /a/ | sink ? console | sink", 1024,
         "Pipe(1),Stage(0),Type(CONSOLE): The stage requires a primary input stream."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        Sandbox box;
        RunResult r = box.Run(Program(c.spec));
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(c.rc, ReturnCode(r)) << r.err;
        EXPECT_TRUE(Has(r.err, c.message)) << r.err;
    }
}

// ---- Source mode ----

TEST(ConsoleSource, WithoutATerminalSaysSoAndEnds)
{
    Sandbox box;
    RunResult r = box.Run(Program("console | sink FILE out"));
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(2002, ReturnCode(r)) << r.err;
    EXPECT_TRUE(Has(r.err, "Stage(0),Type(CONSOLE): 2002RE: Console file: '/dev/tty' failed to open, Rc: ")) << r.err;
    EXPECT_EQ("", box.ReadFile("out"));
}

TEST(ConsoleSource, PromptsAndEntriesEndedByAnEmptyLine)
{
    Sandbox box;
    RunResult r = box.RunPty(Program("console | sink FILE out"),
                             {{"console ?: ", "abc\n\n"},
                              // Two lines before the empty line make one record.
                              {"console ?: ", "def\nghi\n\n\n"},
                              // An empty entry is the end text.
                              {"console ?: ", "\n\n"}});
    EXPECT_FALSE(r.timedOut) << r.out;
    const std::string screen = Screen(r.out);
    EXPECT_TRUE(Has(screen, "Console(0,0): ('' to end) ? \nconsole ?: abc\n")) << screen;
    // The title is shown once; the prompt before every entry.
    EXPECT_EQ(screen.find("to end)"), screen.rfind("to end)")) << screen;
    EXPECT_TRUE(Has(screen, "rc 0\n")) << screen;
    EXPECT_EQ("abc\ndefghi\n", box.ReadFile("out"));
}

TEST(ConsoleSource, EndTextIsComparedExactly)
{
    Sandbox box;
    RunResult r = box.RunPty(Program("(name Src) console EOF /quit/ | sink FILE out"),
                             {{"console ?: ", "Quit\n\n"}, {"console ?: ", "\n\n"}, {"console ?: ", "quit\n\n"}});
    EXPECT_FALSE(r.timedOut) << r.out;
    const std::string screen = Screen(r.out);
    // A named pipeline shows its number and name in the title.
    EXPECT_TRUE(Has(screen, "Console((0,Src),0): ('quit' to end) ? \n")) << screen;
    EXPECT_TRUE(Has(screen, "rc 0\n")) << screen;
    EXPECT_EQ("Quit\n\n", box.ReadFile("out"));
}

TEST(ConsoleSource, LongLineArrivesWhole)
{
    std::string line;
    for (int i = 0; line.size() < 300; ++i)
        line += static_cast<char>('a' + i % 26);
    Sandbox box;
    // 300 characters come as 127, 127 and 46: the empty line closes the entry
    // only as the second chunk of a cycle.
    RunResult r = box.RunPty(Program("console | sink FILE out"),
                             {{"console ?: ", line + "\n\n\n"}, {"console ?: ", "\n\n"}});
    EXPECT_FALSE(r.timedOut) << r.out;
    EXPECT_TRUE(Has(Screen(r.out), "rc 0\n")) << r.out;
    EXPECT_EQ(line + "\n", box.ReadFile("out"));
}

TEST(ConsoleSource, EndOfFileEndsTheSourceAndKeepsWhatWasTyped)
{
    Sandbox box;
    // Ctrl-D after "xyz" hands over the text; a second one is end of file.
    RunResult r = box.RunPty(Program("console | sink FILE out"),
                             {{"console ?: ", "first\n\n"}, {"console ?: ", "xyz\x04\x04"}});
    EXPECT_FALSE(r.timedOut) << r.out;
    EXPECT_TRUE(Has(Screen(r.out), "rc 0\n")) << r.out;
    EXPECT_EQ("first\nxyz\n", box.ReadFile("out"));
}

TEST(ConsoleSource, FailingStageEndsTheWaitWithoutAKeystroke)
{
    Sandbox box;
    box.SetTimeout(std::chrono::seconds(20));
    // The other stage fails while the console waits for input. Afterwards a
    // second command shows a line through the console mutex: the waiting
    // stage let go of it.
    std::string program = "signal on halt\n"
                          "address RXPIPE 'PIPE console | script ; sleep 500 ; rc 4'\n"
                          "say 'rc' rc\n"
                          "next:\n"
                          "address RXPIPE 'PIPE literal /after/ | console'\n"
                          "say 'then' rc\n"
                          "exit 0\n"
                          "halt:\nsay 'rc' rc\nsignal next\n";
    auto start = std::chrono::steady_clock::now();
    RunResult r = box.RunPty(program, {});
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(r.timedOut) << r.out;
    const std::string screen = Screen(r.out);
    // The wait ended, and the prompt's line with it.
    EXPECT_TRUE(Has(screen, "console ?: \n")) << screen;
    EXPECT_TRUE(Has(screen, "rc 4\n")) << screen;
    EXPECT_TRUE(Has(screen, "after\nthen 0\n")) << screen;
    EXPECT_LT(took, std::chrono::seconds(10));
}

}  // namespace
