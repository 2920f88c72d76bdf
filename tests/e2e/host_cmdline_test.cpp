// The command line of pipe and the exit code a program's result gives.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "tests/harness/pipe_runner.h"

namespace {

using ductest::Has;

using ductest::Sandbox;

TEST(HostCommandLine, NoProgramGivesUsage)
{
    struct Case {
        std::vector<std::string> args;
    } cases[] = {{{}}, {{"-x"}}, {{"-x", "-q", "--"}}};
    for (const auto& c : cases) {
        Sandbox box;
        auto r = box.RunArgs(c.args);
        SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args[0]);
        EXPECT_EQ(255, r.exitCode);
        // A command-line error: on standard error, which is where it belongs.
        EXPECT_EQ("", r.out);
        EXPECT_EQ(0u, r.err.find("\nSyntax " + ductest::InstalledPipe() + " -v \n"
                                 "or     " + ductest::InstalledPipe() + " ProgramName [parameter_1....parameter_n]\n"))
            << r.err;
        EXPECT_FALSE(Has(r.err, "Error exit")) << r.err;
    }
}

TEST(HostCommandLine, VersionSwitchWhereverItStands)
{
    for (const char* sw : {"-v", "-V", "/v", "/V", "-verbose"}) {
        for (bool after : {false, true}) {
            Sandbox box;
            box.WriteFile("prog.rexx", "say 'program ran'\nexit 7\n");
            std::vector<std::string> args =
                after ? std::vector<std::string>{"prog.rexx", "a", sw, "b"} : std::vector<std::string>{sw, "prog.rexx"};
            auto r = box.RunArgs(args);
            SCOPED_TRACE(std::string(sw) + (after ? " after" : " before"));
            EXPECT_EQ(0, r.exitCode);
            EXPECT_EQ(0u, r.out.find("REXX-Regina")) << r.out;
            EXPECT_EQ('\n', r.out.back());
            EXPECT_FALSE(Has(r.out, "program ran")) << r.out;
        }
    }
}

TEST(HostCommandLine, SlashWordIsAPathNotASwitch)
{
    Sandbox box;
    box.WriteFile("sub/prog.rexx", "parse arg a; say 'ran with' a\n");
    auto r = box.RunArgs({box.Path("sub/prog.rexx"), "/x"});
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ("ran with /x\n", r.out);
}

TEST(HostCommandLine, ArgumentsJoinedBySingleBlanks)
{
    const std::string program = "say arg() '[' || arg(1) || ']'\n";
    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{}, "0 []\n"},
        {{"a"}, "1 [a]\n"},
        {{"a", "b"}, "1 [a b]\n"},
        {{"a", "-q", "b"}, "1 [a b]\n"},
        {{"two words", " c "}, "1 [two words  c ]\n"},
    };
    for (const auto& c : cases) {
        Sandbox box;
        auto r = box.Run(program, c.args);
        EXPECT_EQ(0, r.exitCode) << r.err;
        EXPECT_EQ(c.out, r.out);
    }
}

TEST(HostCommandLine, ProgramNameCompletedAndSearched)
{
    Sandbox box;
    box.WriteFile("one.rexx", "exit 11\n");
    box.WriteFile("two.rex", "exit 12\n");
    box.WriteFile("three", "exit 13\n");
    box.WriteFile("bin/four.rexx", "exit 14\n");
    box.SetEnv("PATH", box.Path("bin") + ":/usr/bin:/bin");
    struct Case {
        const char* name;
        int code;
    } cases[] = {{"one", 11}, {"two", 12}, {"three", 13}, {"four", 14}, {"one.rexx", 11}};
    for (const auto& c : cases) {
        auto r = box.RunArgs({c.name});
        EXPECT_EQ(c.code, r.exitCode) << c.name << "\n" << r.err;
    }
}

TEST(HostCommandLine, MissingProgramIsAConditionNotSilence)
{
    Sandbox box;
    auto r = box.RunArgs({"nosuchprogram"});
    EXPECT_EQ(255, r.exitCode);
    EXPECT_TRUE(Has(r.err, "condition raised in: 'nosuchprogram', line: 0, Code: 3.")) << r.err;
}

TEST(HostResult, ResultBecomesExitCodeOrOutput)
{
    struct Case {
        const char* program;
        int code;
        std::string out;
    } cases[] = {
        {"exit 42\n", 42, ""},
        {"exit 'abc'\n", 0, "abc\n"},
        {"exit 256\n", 255, ""},
        {"exit ''\n", 0, "\n"},
        {"exit\n", 0, ""},
        {"say 'x'\n", 0, "x\n"},
        {"exit ' 7 '\n", 7, ""},
        {"exit '1E1'\n", 10, ""},
        {"exit '3.0'\n", 3, ""},
        {"exit '3.5'\n", 0, "3.5\n"},
        {"exit -1\n", 255, ""},
        {"exit 2147483648\n", 0, "2147483648\n"},
        {"exit 0\n", 0, ""},
    };
    for (const auto& c : cases) {
        Sandbox box;
        auto r = box.Run(c.program);
        SCOPED_TRACE(c.program);
        EXPECT_EQ(c.code, r.exitCode) << r.err;
        EXPECT_EQ(c.out, r.out);
        EXPECT_FALSE(Has(r.err, "Error exit")) << r.err;  // no terminal: no pause
    }
}

TEST(HostResult, SayOutputComesBeforeTheResult)
{
    Sandbox box;
    auto r = box.Run("say 'first'\nsay 'second'\nexit 'third'\n");
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ("first\nsecond\nthird\n", r.out);
}

// A program made a command: its first line "#!/usr/bin/env pipe" starts it
// through the pipe found on PATH, which skips that line (and still counts it).
TEST(HostCommandLine, ProgramRunsAsACommandThroughItsFirstLine)
{
    Sandbox box;
    box.WriteFile("bin/.keep", "");
    ASSERT_EQ(0, symlink(ductest::InstalledPipe().c_str(), box.Path("bin/pipe").c_str()));
    box.SetEnv("PATH", box.Path("bin") + ":/usr/bin:/bin");
    box.WriteFile("ductora.reg", ductest::DefaultRegistry());
    box.WriteFile("hello", "#!/usr/bin/env pipe\nparse arg who\nsay 'hello' who\naddress RXPIPE 'PIPE literal /x/ | out'\n",
                  0755);
    auto r = box.RunTool({box.Path("hello"), "world"});
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ("hello world\nx\n", r.out);

    box.WriteFile("bad", "#!/usr/bin/env pipe\nsay 'a'\nx = 'a' + 1\n", 0755);
    auto bad = box.RunTool({box.Path("bad")});
    EXPECT_EQ(255, bad.exitCode);
    EXPECT_EQ("a\n", bad.out);
    EXPECT_TRUE(Has(bad.err, "line: 3, Code: 41.")) << bad.err;
}

}  // namespace
