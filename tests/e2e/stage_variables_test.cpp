// The var, stem and array stages through pipe: the program's variables as
// records, and records stored back into variables once the command is over.
#include <gtest/gtest.h>

#include <string>

#include "tests/harness/pipe_runner.h"

namespace {

using ductest::Has;
using ductest::RunResult;
using ductest::Sandbox;

// Runs a program whose PIPE commands may fail: a failed command raises HALT,
// which the program traps to go on with the next line.
RunResult RunProgram(Sandbox& box, const std::string& body)
{
    return box.Run("signal on halt name failed\n" + body +
                   "\nexit\nfailed:\nsay 'failed' rc\nexit\n");
}

TEST(VariableStages, StemAsASinkSetsOrAppendsAndLeavesTheElementsAbove)
{
    Sandbox box;
    RunResult r = RunProgram(box,
                             "s.0 = 5; do i = 1 to 5; s.i = 'old'i; end\n"
                             "address RXPIPE 'PIPE literal /c/ | literal /b/ | literal /a/ | stem s'\n"
                             "say rc s.0 s.1 s.2 s.3 s.4 s.5\n"
                             "t.0 = 4\n"
                             "address RXPIPE 'PIPE literal /y/ | literal /x/ | stem t APPEND'\n"
                             "say rc t.0 t.5 t.6\n"
                             // A stem the program never had: its elements and count appear.
                             "address RXPIPE 'PIPE literal /n1/ | stem new'\n"
                             "say rc new.0 new.1\n");
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ("0 3 a b c old4 old5\n0 6 x y\n0 1 n1\n", r.out) << r.err;
}

TEST(VariableStages, StemAsASourceWritesItsElementsFromTheStart)
{
    Sandbox box;
    RunResult r = RunProgram(box,
                             "s.0 = 3; s.1 = 'one'; s.2 = 'two'; s.3 = 'three'\n"
                             "address RXPIPE 'PIPE stem s | stem copy'\n"
                             "say rc copy.0 copy.1 copy.3\n"
                             "address RXPIPE 'PIPE stem s FROM 2 | stem a'\n"
                             "say rc a.0 a.1 a.2\n"
                             "address RXPIPE 'PIPE stem s NOBUFFER FROM 3 | stem b'\n"
                             "say rc b.0 b.1\n"
                             // A missing element is an empty record.
                             "g.0 = 2; g.2 = 'second'\n"
                             "address RXPIPE 'PIPE stem g | stem h'\n"
                             "say rc h.0 '['h.1']' h.2\n");
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ("0 3 one three\n0 2 two three\n0 1 three\n0 2 [] second\n", r.out) << r.err;
}

TEST(VariableStages, VarTakesTheFirstRecordOrTracksToTheLastOrDrops)
{
    Sandbox box;
    RunResult r = RunProgram(box,
                             "v = 'hello'\n"
                             "address RXPIPE 'PIPE var v | var w'\n"
                             "say rc w\n"
                             "address RXPIPE 'PIPE literal /c/ | literal /b/ | literal /a/ | var first'\n"
                             "say rc first\n"
                             "address RXPIPE 'PIPE literal /c/ | literal /b/ | literal /a/ | var last TRACK'\n"
                             "say rc last\n"
                             // No record: dropped without TRACKING, set empty with it.
                             "gone = 'x'; kept = 'x'\n"
                             "address RXPIPE 'PIPE literal /z/ | hole | var gone'\n"
                             "say rc symbol('GONE')\n"
                             "address RXPIPE 'PIPE literal /z/ | hole | var kept tracking'\n"
                             "say rc symbol('KEPT') '['kept']'\n"
                             // Names are stored upper-cased whole, the tail too.
                             "address RXPIPE 'PIPE literal /e/ | var elem.abc'\n"
                             "say rc elem.ABC\n"
                             "q.3 = 'third'\n"
                             "address RXPIPE 'PIPE var q.3 | var r'\n"
                             "say rc r\n");
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ("0 hello\n0 a\n0 c\n0 LIT\n0 VAR []\n0 e\n0 third\n", r.out) << r.err;
}

TEST(VariableStages, SeveralStagesInOneRunAndACallFromAStagesOwnThread)
{
    Sandbox box;
    // Only the first stage of the command can be a source.
    RunResult r = RunProgram(box,
                             "a = 'alpha'\n"
                             "address RXPIPE 'PIPE (end ?) var a | stem out1 ? literal /x2/ | literal /x1/ | var out2 TRACKING"
                             " ? varthread A | var out3'\n"
                             "say rc out1.0 out1.1 out2 out3\n"
                             "address RXPIPE 'PIPE varthread NOSUCH | var out4'\n"
                             "say rc out4\n");
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ("0 1 alpha x2 alpha\n0 not found\n", r.out) << r.err;
}

TEST(VariableStages, InsideAProcedureTheStagesSeeThatLevel)
{
    Sandbox box;
    RunResult r = RunProgram(box,
                             "x = 'outer'\n"
                             "call inner\n"
                             "say x symbol('Y')\n"
                             "exit\n"
                             "inner: procedure\n"
                             "  x = 'inner'\n"
                             "  address RXPIPE 'PIPE var x | var y'\n"
                             "  say rc y\n"
                             "  return\n");
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ("0 inner\nouter LIT\n", r.out) << r.err;
}

TEST(VariableStages, NothingIsStoredAfterARefusedRun)
{
    Sandbox box;
    RunResult r = box.Run("s.0 = 1; s.1 = 'kept'; v = 'kept'\n"
                          "signal on halt name after\n"
                          "address RXPIPE 'PIPE literal /new/ | stem s | var v | literal /a'\n"
                          "after:\n"
                          "say rc s.0 s.1 v\n");
    EXPECT_EQ("2047 1 kept kept\n", r.out) << r.err;
}

TEST(VariableStages, RefusedOperands)
{
    struct Case {
        const char* spec;
        const char* message;
    } cases[] = {
        {"var", "2067IE: Missing argument, ooRexx variable expected."},
        {"stem", "2067IE: Missing argument, ooRexx stem expected."},
        {"var .x", "2070IE: Invalid ooRexx variable name: '.x'."},
        {"var 9lives", "2070IE: Invalid ooRexx variable name: '9lives'."},
        {"stem a..b", "2070IE: Invalid ooRexx variable name: 'a..b'."},
        {"var nosuch", "2068IE: Unknown ooRexx variable: 'nosuch'."},
        {"var s", "2056IE: Incomplete argument: 's', REXX stem '.index' expected."},
        {"var v extra", "2034IE: Invalid argument: 'extra', operand expected."},
        {"var v track more", "2033IE: Unexpected argument: 'more'."},
        {"var a[2]", "2068IE: Unknown ooRexx array: 'a'."},
        {"stem empty", "2068IE: Unknown ooRexx stem: 'empty'."},
        {"stem s APPEND", "2069IE: You cannot specify the APPEND operand in this stage position!"},
        {"stem s FROM 4", "2052IE: Invalid integer: 4, unsigned value in the range: 1 to 3, expected."},
        {"stem s sideways", "2034IE: Invalid argument: 'sideways', operand expected."},
        {"literal /x/ | stem s NOBUFFER", "2069IE: You cannot specify the BUFFER or NOBUFFER operand in this stage position!"},
        {"array a", "2068IE: Unknown ooRexx array: 'a'."},
        {"literal /x/ | array a", "2999IE: Arrays are not available with this REXX interpreter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        Sandbox box;
        RunResult r = RunProgram(box, std::string("v = 'val'; s.0 = 3; s.1 = 1; s.2 = 2; s.3 = 3\n"
                                                  "address RXPIPE 'PIPE ") +
                                          c.spec + " | hole'\nsay 'rc' rc\n");
        EXPECT_TRUE(Has(r.err, c.message)) << r.err;
        EXPECT_TRUE(Has(r.out, "failed ")) << r.out;
    }
}

}  // namespace
