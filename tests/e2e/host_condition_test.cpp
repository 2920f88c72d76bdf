// How a program that ends with a condition is reported, and the conditions
// that commands of the RXPIPE environment raise.
#include <gtest/gtest.h>

#include <string>

#include "tests/harness/pipe_runner.h"

namespace {

using ductest::Has;

using ductest::Sandbox;

// The settings file with one value no command accepts.
std::string BadRegistry()
{
    std::string reg = ductest::DefaultRegistry();
    std::string good = "\"Regex\"=dword:00000003";
    reg.replace(reg.find(good), good.size(), "\"Regex\"=dword:00000009");
    return reg;
}

TEST(HostCondition, SyntaxErrorGivesTracebackAndSummary)
{
    Sandbox box;
    auto r = box.Run("say 'before'\nx = 'a' + 1\nsay 'not here'\n");
    EXPECT_EQ(255, r.exitCode);
    // The traceback goes beside the report; standard output is the program's.
    EXPECT_EQ("before\n", r.out);
    EXPECT_TRUE(Has(r.err, "\n     2 +++ x = 'a' + 1\n")) << r.err;
    EXPECT_TRUE(Has(r.err, "SYNTAX condition raised in: '" + box.Path("prog.rexx") +
                               "', line: 2, Code: 41.\nBad arithmetic conversion.\n"))
        << r.err;
}

TEST(HostCondition, ParseErrorNamesTheProgram)
{
    Sandbox box;
    auto r = box.Run("say 'x'\nif then\n");
    EXPECT_EQ(255, r.exitCode);
    EXPECT_FALSE(Has(r.out, "x\n")) << r.out;  // the program never ran
    EXPECT_TRUE(Has(r.err, "SYNTAX condition raised in: '" + box.Path("prog.rexx") + "', line: 0, Code: 64."))
        << r.err;
}

TEST(HostCondition, UnknownCommandWord)
{
    struct Case {
        const char* command;
        const char* word;
    } cases[] = {
        {"NOSUCH a b", "NOSUCH"},
        {"   PIPEX   x", "PIPEX"},  // a word that only begins with PIPE
        {"", ""},
        {"  ", ""},
        {"%s%d% x", "%s%d%"},       // shown as it stands, never as a format
    };
    for (const auto& c : cases) {
        Sandbox box;
        auto r = box.Run(std::string("say 'start'\naddress RXPIPE '") + c.command + "'\nsay 'not here'\n");
        SCOPED_TRACE(c.command);
        EXPECT_EQ(255, r.exitCode);
        EXPECT_EQ(0u, r.out.find("start\n")) << r.out;
        EXPECT_FALSE(Has(r.out, "not here")) << r.out;
        EXPECT_TRUE(Has(r.err, "SYNTAX condition raised in: '" + box.Path("prog.rexx") + "', line: 2, Code: 4900.\n"
                                   "Unrecognised command: " + c.word + ".\n"))
            << r.err;
        EXPECT_FALSE(Has(r.err, "+++ RC=")) << "no FAILURE for an unknown word\n" << r.err;
    }
}

TEST(HostCondition, UnknownCommandAsTheLastClauseStillEndsTheProgram)
{
    // The halt never reaches a program whose last clause set it.
    Sandbox box;
    auto r = box.Run("say 'start'\naddress RXPIPE 'nosuch'\n");
    EXPECT_EQ(255, r.exitCode);
    EXPECT_EQ("start\n", r.out);
    EXPECT_TRUE(Has(r.err, "SYNTAX condition raised in: '" + box.Path("prog.rexx") +
                               "', line: 0, Code: 4900.\nUnrecognised command: nosuch.\n"))
        << r.err;
}

TEST(HostCondition, TrappedHaltSeesTheReturnCode)
{
    Sandbox box;
    auto r = box.Run(
        "signal on halt\n"
        "address RXPIPE 'Bogus word'\n"
        "say 'not here'\n"
        "exit 1\n"
        "halt: say condition('C') 'rc' rc 'line' sigl\n"
        "exit 0\n");
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ("HALT rc 3 line 2\n", r.out);
    EXPECT_FALSE(Has(r.err, "condition raised")) << r.err;
}

TEST(HostCondition, FailedPipeCommandIsAPipeError)
{
    // Any spelling of the word reaches the engine, which refuses the settings.
    for (const char* word : {"PIPE", "pipe", "PiPe"}) {
        Sandbox box;
        box.SetRegistry(BadRegistry());
        auto r = box.Run(std::string("say 'start'\naddress RXPIPE '") + word + " x'\nsay 'not here'\n");
        SCOPED_TRACE(word);
        EXPECT_EQ(255, r.exitCode);
        EXPECT_EQ("start\n", r.out);
        EXPECT_TRUE(Has(r.err, "Error 1000")) << r.err;
        // The failure flag: the interpreter traces the failed command.
        EXPECT_TRUE(Has(r.err, "     2 *-* address RXPIPE '")) << r.err;
        EXPECT_TRUE(Has(r.err, "PIPE error condition raised in: '" + box.Path("prog.rexx") +
                                   "', line: 2, Code: 4900.\nPIPE has terminated with RC: 1000.\n"))
            << r.err;
    }
}

TEST(HostCondition, FailedPipeCommandAsTheLastClause)
{
    Sandbox box;
    box.SetRegistry(BadRegistry());
    auto r = box.Run("address RXPIPE 'PIPE x'\n");
    EXPECT_EQ(255, r.exitCode);
    // The failure's trace line tells the line of the command.
    EXPECT_TRUE(Has(r.err, "PIPE error condition raised in: '" + box.Path("prog.rexx") +
                               "', line: 1, Code: 4900.\nPIPE has terminated with RC: 1000.\n"))
        << r.err;
}

TEST(HostCondition, ProgramTrappingHaltCarriesOnAfterAFailedPipe)
{
    Sandbox box;
    box.SetRegistry(BadRegistry());
    auto r = box.Run(
        "signal on halt\n"
        "address RXPIPE 'PIPE x'\n"
        "say 'not here'\n"
        "exit 1\n"
        "halt: say 'rc' rc\n"
        "address RXPIPE 'PIPE y'\n"
        "say 'again' rc\n"
        "exit 5\n");
    // The second failure is trapped by nobody: its report ends the program.
    EXPECT_EQ(255, r.exitCode);
    EXPECT_EQ(0u, r.out.find("rc 1000\n")) << r.out;
    EXPECT_FALSE(Has(r.out, "again")) << r.out;
    EXPECT_TRUE(Has(r.err, "', line: 6, Code: 4900.\nPIPE has terminated with RC: 1000.")) << r.err;

    Sandbox calm;
    calm.SetRegistry(BadRegistry());
    auto ok = calm.Run(
        "signal on halt\n"
        "address RXPIPE 'PIPE x'\n"
        "exit 1\n"
        "halt: say 'rc' rc\n"
        "exit 6\n");
    EXPECT_EQ(6, ok.exitCode) << ok.err;
    EXPECT_EQ("rc 1000\n", ok.out);
    EXPECT_FALSE(Has(ok.err, "condition raised")) << ok.err;
}

TEST(HostCondition, TraceOutputIsNotHeldBack)
{
    Sandbox box;
    auto r = box.Run("trace r\na = 2\nsay a\n");
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ("2\n", r.out);
    EXPECT_TRUE(Has(r.err, "     2 *-* a = 2\n")) << r.err;
    EXPECT_TRUE(Has(r.err, ">V>")) << r.err;
}

}  // namespace

// Standard output belongs to the program: whichever way a program fails, pipe
// itself writes not one byte there (the report, the traceback, the traced
// failed command and the interpreter's error lines go to standard error).
TEST(HostCondition, NoFailureWritesToStandardOutput)
{
    struct Case {
        const char* name;
        const char* program;
        int exitCode;
        const char* err;  // a part of standard error that shows the failure was reported
    } cases[] = {
        {"failed PIPE", "address RXPIPE 'PIPE < nosuch.txt | out'\nexit 0\n", 255, "+++ RC="},
        {"failed PIPE as the last clause", "address RXPIPE 'PIPE < nosuch.txt | out'\n", 255, "PIPE error"},
        {"refused stage", "address RXPIPE 'PIPE literal /x/ | nosuchstage | out'\n", 255, "PIPE error"},
        {"syntax error", "x = 'a' + 1\n", 255, "+++ x = 'a' + 1"},
        {"parse error", "if then\n", 255, "Code: 64."},
        {"unknown command word", "address RXPIPE 'NOSUCH x'\nexit 0\n", 255, "Unrecognised command"},
        {"routine not found", "call nosuchroutine\n", 255, "Routine not found"},
        {"error in a routine", "call helper\n", 255, "+++ return 'a' + 1"},
        {"error exit code", "exit 5\n", 5, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        box.WriteFile("helper.rexx", "nop\nreturn 'a' + 1\n");
        auto r = box.Run(c.program);
        EXPECT_EQ(c.exitCode, r.exitCode) << r.err;
        EXPECT_EQ("", r.out);
        EXPECT_TRUE(Has(r.err, c.err)) << r.err;
    }
    // A program that is not there.
    Sandbox box;
    auto r = box.RunArgs({"nosuch.rexx"});
    EXPECT_EQ(255, r.exitCode);
    EXPECT_EQ("", r.out);
    EXPECT_TRUE(Has(r.err, "program was not found")) << r.err;
}
