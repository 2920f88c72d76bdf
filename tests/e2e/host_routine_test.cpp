// External routines: program files that a program calls by name.
#include <gtest/gtest.h>

#include <string>

#include "tests/harness/pipe_runner.h"

namespace {

using ductest::Has;

using ductest::Sandbox;

TEST(HostRoutine, FoundByNameInEveryCase)
{
    struct Case {
        const char* file;
        const char* call;
    } cases[] = {
        {"lib/helper.rexx", "call helper 'a', 'b'; say result"},  // lower case of the upper-cased name
        {"lib/HELPER.rex", "call helper 'a', 'b'; say result"},   // upper case
        {"lib/MixCase.rexx", "call 'MixCase' 'a', 'b'; say result"},  // as written
        {"lib/helper.rex", "say helper('a', 'b')"},                 // as a function
    };
    for (const auto& c : cases) {
        Sandbox box;
        std::string name = c.file;
        box.WriteFile(name, "parse arg x, y\nreturn arg() x || y\n");
        box.WriteFile("lib/prog.rexx", std::string(c.call) + "\n");
        // Run from another folder: the routine is found beside its caller.
        auto r = box.RunArgs({box.Path("lib/prog.rexx")});
        SCOPED_TRACE(c.file);
        EXPECT_EQ(0, r.exitCode) << r.err;
        EXPECT_EQ("2 ab\n", r.out);
    }
}

TEST(HostRoutine, SearchOrderCallerFolderThenCurrentThenPath)
{
    Sandbox box;
    box.WriteFile("lib/prog.rexx", "call first; call second; call third\n");
    box.WriteFile("lib/first.rexx", "say 'first from lib'\n");
    box.WriteFile("first.rexx", "say 'first from current'\n");
    box.WriteFile("second.rexx", "say 'second from current'\n");
    box.WriteFile("bin/second.rexx", "say 'second from path'\n");
    box.WriteFile("bin/third.rex", "say 'third from path'\n");
    box.SetEnv("PATH", box.Path("bin") + ":/usr/bin:/bin");
    auto r = box.RunArgs({box.Path("lib/prog.rexx")});
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ("first from lib\nsecond from current\nthird from path\n", r.out);
}

TEST(HostRoutine, CallerStateSurvivesTheCall)
{
    Sandbox box;
    box.WriteFile("helper.rexx", "x = 'inner'\nparse source s\nreturn word(s, 3)\n");
    auto r = box.Run(
        "x = 'outer'\n"
        "call helper\n"
        "say filespec('name', result)\n"
        "parse source s\n"
        "say filespec('name', word(s, 3)) x\n"
        "y = 'a' + 1\n");
    EXPECT_EQ(255, r.exitCode);
    EXPECT_EQ(0u, r.out.find("helper.rexx\nprog.rexx outer\n")) << r.out;
    // A later error still names the caller and its own line.
    EXPECT_TRUE(Has(r.err, "SYNTAX condition raised in: '" + box.Path("prog.rexx") + "', line: 6, Code: 41."))
        << r.err;
}

TEST(HostRoutine, ArgumentsAndLongResultsPassWhole)
{
    Sandbox box;
    box.WriteFile("twice.rexx", "return arg(1) || arg(1) || arg(2, 'O') || arg(3)\n");
    auto r = box.Run("r = twice(copies('y', 1000), , 'z')\nsay length(r) right(r, 3)\n");
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ("2002 y1z\n", r.out);
}

TEST(HostRoutine, MissingRoutineIsErrorNotAShellCommand)
{
    Sandbox box;
    // An executable of that name along PATH must not run.
    box.WriteFile("bin/marker", "#!/bin/sh\ntouch \"$(dirname \"$0\")/ran\"\n", 0755);
    box.SetEnv("PATH", box.Path("bin") + ":/usr/bin:/bin");
    for (const char* call : {"call marker", "call 'marker'", "x = marker()"}) {
        auto r = box.Run(std::string("say 'start'\n") + call + "\nsay 'not here'\n");
        SCOPED_TRACE(call);
        EXPECT_EQ(255, r.exitCode);
        EXPECT_EQ("start\n", r.out);
        EXPECT_TRUE(Has(r.err, "\n     2 +++ ")) << r.err;
        EXPECT_TRUE(Has(r.err, "SYNTAX condition raised in: '" + box.Path("prog.rexx") +
                                   "', line: 2, Code: 43.\nRoutine not found.\n"))
            << r.err;
        EXPECT_FALSE(box.Exists("bin/ran"));
    }
}

TEST(HostRoutine, ErrorInRoutineIsReportedWhereItArose)
{
    Sandbox box;
    box.WriteFile("helper.rexx", "nop\nreturn 'a' + 1\n");
    auto r = box.Run("call helper\nsay 'not here'\n");
    EXPECT_EQ(255, r.exitCode);
    EXPECT_EQ("", r.out);
    EXPECT_TRUE(Has(r.err, "     2 +++ return 'a' + 1\n")) << r.err;
    EXPECT_TRUE(Has(r.err, "     1 +++ call helper\n")) << r.err;
    EXPECT_TRUE(Has(r.err, "SYNTAX condition raised in: '" + box.Path("helper.rexx") +
                               "', line: 2, Code: 41.\nBad arithmetic conversion.\n"))
        << r.err;

    // The caller may trap it: it sees an incorrect call.
    auto trapped = box.Run("signal on syntax\ncall helper\nexit 1\nsyntax: say rc sigl; exit 0\n");
    EXPECT_EQ(0, trapped.exitCode) << trapped.err;
    EXPECT_EQ("40 2\n", trapped.out);
}

TEST(HostRoutine, FunctionWithoutResult)
{
    Sandbox box;
    box.WriteFile("quiet.rexx", "nop\n");
    auto r = box.Run("call quiet\nsay symbol('RESULT')\nx = quiet()\n");
    EXPECT_EQ(255, r.exitCode);
    EXPECT_EQ(0u, r.out.find("LIT\n")) << r.out;
    EXPECT_TRUE(Has(r.err, "', line: 3, Code: 44.")) << r.err;
}

TEST(HostRoutine, HaltInRoutineStopsTheCaller)
{
    std::string reg = ductest::DefaultRegistry();
    std::string good = "\"Regex\"=dword:00000003";
    reg.replace(reg.find(good), good.size(), "\"Regex\"=dword:00000009");

    Sandbox box;
    box.SetRegistry(reg);
    box.WriteFile("helper.rexx", "say 'in helper'\naddress RXPIPE 'PIPE x'\nsay 'helper goes on'\n");
    auto r = box.Run("call helper\nsay 'caller goes on'\n");
    EXPECT_EQ(255, r.exitCode);
    EXPECT_EQ("in helper\n", r.out);
    EXPECT_TRUE(Has(r.err, "PIPE error condition raised in: '" + box.Path("helper.rexx") +
                               "', line: 2, Code: 4900.\nPIPE has terminated with RC: 1000.\n"))
        << r.err;

    // The command as the routine's last clause halts the caller all the same,
    // and a caller that traps HALT carries on (RC belongs to the routine).
    box.WriteFile("helper.rexx", "address RXPIPE 'PIPE x'\n");
    auto trapped = box.Run("signal on halt\ncall helper\nexit 1\nhalt: say condition('C') sigl; exit 0\n");
    EXPECT_EQ(0, trapped.exitCode) << trapped.err;
    EXPECT_EQ("HALT 2\n", trapped.out);
}

}  // namespace
