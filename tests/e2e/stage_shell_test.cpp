// The shell stage through pipe: each mode and keyword of a command record,
// standard output and error to their outputs, commands that fail or cannot
// start, commands not waited for, a command with much output on both
// streams, and a command that does not end while the run is stopped.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/harness/pipe_runner.h"

namespace {

using ductest::Has;
using ductest::Lines;
using ductest::PipeRun;
using ductest::RunPipe;
using ductest::Sandbox;

const char kPrefix[] = "PIPE: Pipe(0),Stage(1),Type(SHELL): ";

// The start of a message of the stage: its number and R (while it runs) with
// E (an error) or W (a warning).
std::string Message(const char* numberAndKind) { return std::string(kPrefix) + numberAndKind; }

// Runs the commands of `commands` (one a line, in the file cmds) through the
// shell stage with `operands`; output 0 to out0, output 1 to out1.
PipeRun RunCommands(Sandbox& box, std::string commands, const std::string& operands = "")
{
    // A line end at the end of the file would be one more, empty, record.
    if (!commands.empty() && commands.back() == '\n')
        commands.pop_back();
    box.WriteFile("cmds", commands);
    return RunPipe(box, "(end ?) < cmds | s: shell " + operands + " | sink FILE out0 ? s: | sink FILE out1");
}

struct OutputCase {
    const char* command;
    const char* out0;
};

TEST(ShellStage, EachModeRunsTheCommandAsItSays)
{
    const OutputCase cases[] = {
        // Through the shell by default and with CMD: its syntax is the shell's.
        {"echo a; echo $((1+2))", "a\n3\n"},
        {"CMD echo a; echo b", "a\nb\n"},
        {"cmd printf '%s|' \"x y\" z", "x y|z|\n"},
        // EXE and PRG: the program itself; the shell's characters are plain,
        // double quotes group words and are removed.
        {"EXE echo a;b $HOME `x` >f", "a;b $HOME `x` >f\n"},
        {"prg printf %s| \"x y\" z", "x y|z|\n"},
        {"Exe Wait printf %s| a\"b c\"d", "ab cd|\n"},
        // The keywords in every spelling, each before the next.
        {"EXE SYNCHRONOUS MAXRC 0 echo w", "w\n"},
        {"exe synch maxerr 1 echo w", "w\n"},
        {"WAIT echo w", "w\n"},
        {"MAXERROR 0 echo w", "w\n"},
        // Only the leading words are keywords.
        {"echo WAIT EXE", "WAIT EXE\n"},
        {"EXE echo CMD NOWAIT", "CMD NOWAIT\n"},
        // The command's input is empty: /dev/null.
        {"EXE readlink /proc/self/fd/0", "/dev/null\n"},
        {"cat; echo after", "after\n"},
        // A record is never a format.
        {"EXE echo %s%n%d", "%s%n%d\n"},
    };
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.command);
        Sandbox box;
        PipeRun run = RunCommands(box, std::string(c.command) + "\n");
        EXPECT_EQ(0, run.rc) << run.result.err;
        EXPECT_EQ("", run.result.err);
        EXPECT_EQ(c.out0, box.ReadFile("out0"));
        EXPECT_EQ("", box.ReadFile("out1"));
        EXPECT_FALSE(box.Exists("f")) << "EXE gave the command to a shell";
    }
}

TEST(ShellStage, TheEnvironmentDoesNotChooseTheShell)
{
    Sandbox box;
    box.SetEnv("Comspec", "/bin/false");
    box.SetEnv("COMSPEC", "/bin/false");
    box.SetEnv("SHELL", "/bin/false");
    PipeRun run = RunCommands(box, "echo through sh\n");
    EXPECT_EQ(0, run.rc) << run.result.err;
    EXPECT_EQ("through sh\n", box.ReadFile("out0"));
}

TEST(ShellStage, OutputAndErrorGoToTheirOwnOutputs)
{
    Sandbox box;
    // Lines end at a line feed; carriage returns go; empty lines stay; a last
    // line without a line feed is a record too. Every record runs, in order,
    // and none is passed on.
    PipeRun run = RunCommands(box,
                              "printf 'a\\r\\nb\\n\\nc'; printf 'e1\\ne2' >&2\n"
                              "echo second; echo e3 >&2\n"
                              "printf 'x\\ry\\n'\n");
    EXPECT_EQ(0, run.rc) << run.result.err;
    EXPECT_EQ("a\nb\n\nc\nsecond\nxy\n", box.ReadFile("out0"));
    EXPECT_EQ("e1\ne2\ne3\n", box.ReadFile("out1"));
}

TEST(ShellStage, NulBytesStayInTheRecords)
{
    Sandbox box;
    PipeRun run = RunCommands(box, "printf 'a\\000b\\nc\\000\\n'\n");
    EXPECT_EQ(0, run.rc) << run.result.err;
    EXPECT_EQ(std::string("a\0b\nc\0\n", 7), box.ReadFile("out0"));
}

TEST(ShellStage, LineLongerThanARecordIsRefused)
{
    Sandbox box;
    PipeRun run = RunCommands(box, "head -c 70000 /dev/zero | tr '\\000' x; echo\n");
    EXPECT_FALSE(run.result.timedOut);
    EXPECT_EQ(2072, run.rc) << run.result.err.substr(0, 400);
    EXPECT_TRUE(Has(run.result.err, Message("2072RE:"))) << run.result.err.substr(0, 400);
    EXPECT_EQ("", box.ReadFile("out0"));
}

TEST(ShellStage, RecordWithANulCharacterIsRefused)
{
    Sandbox box;
    PipeRun run = RunCommands(box, std::string("echo a\0; touch made\necho never\n", 31));
    EXPECT_EQ(2005, run.rc) << run.result.err;
    EXPECT_TRUE(Has(run.result.err, Message("2005RE:"))) << run.result.err;
    EXPECT_TRUE(Has(run.result.err, "Invalid argument: 'echo a', a command without NUL characters expected."))
        << run.result.err;
    EXPECT_EQ("", box.ReadFile("out0"));
    EXPECT_FALSE(box.Exists("made"));
}

TEST(ShellStage, AnOutputNotConnectedIsDevNullForTheCommand)
{
    Sandbox box;
    // Only output 0: standard error is /dev/null, not a pipe nobody reads,
    // and the error stream of pipe itself stays as it was.
    PipeRun onlyOut = RunPipe(box,
                              "literal #[ $(readlink /proc/$$/fd/2) = /dev/null ] && echo null; echo lost >&2# | shell | sink FILE out0");
    EXPECT_EQ(0, onlyOut.rc) << onlyOut.result.err;
    EXPECT_EQ("null\n", box.ReadFile("out0"));
    EXPECT_FALSE(Has(onlyOut.result.err, "lost"));

    // Only output 1, through a label: standard output is /dev/null.
    PipeRun onlyErr = RunPipe(box,
                              "(end ?) literal #[ $(readlink /proc/$$/fd/1) = /dev/null ] && echo null >&2; echo e >&2# | s: shell"
                              " ? s: | sink FILE out1");
    EXPECT_EQ(0, onlyErr.rc) << onlyErr.result.err;
    EXPECT_EQ("null\ne\n", box.ReadFile("out1"));

    // Neither: the command still runs and is waited for.
    PipeRun none = RunPipe(box, "literal /echo x; touch ran/ | shell");
    EXPECT_EQ(0, none.rc) << none.result.err;
    EXPECT_TRUE(box.Exists("ran"));
}

struct RefusedCase {
    const char* record;
    long long rc;
    const char* message;
};

TEST(ShellStage, RecordsThatNameNoRunnableCommandAreRefused)
{
    const RefusedCase cases[] = {
        {"NOWAIT echo x", 2063, "You cannot specify the NOWAIT operand in combination with the CMD operand."},
        {"CMD ASYNCH echo x", 2063, "NOWAIT operand"},
        {"", 2066, "Missing argument, command expected."},
        {"EXE WAIT MAXRC 3   ", 2066, "command expected"},
        {"NOWAIT", 2063, "NOWAIT operand"},
        {"echo \"unbalanced", 2015, "Missing argument: '\"' expected."},
        {"MAXRC x echo", 0, ""},
        {"MAXRC -1 echo", 0, ""},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.record);
        Sandbox box;
        PipeRun run = RunCommands(box, std::string(c.record) + "\necho never\n");
        if (c.rc != 0) {
            EXPECT_EQ(c.rc, run.rc) << run.result.err;
            EXPECT_TRUE(Has(run.result.err, Message((std::to_string(c.rc) + "RE:").c_str()))) << run.result.err;
            EXPECT_TRUE(Has(run.result.err, c.message)) << run.result.err;
        } else {
            // A bad number: the number parser's own message.
            EXPECT_GE(run.rc, 2000) << run.result.err;
            EXPECT_TRUE(Has(run.result.err, kPrefix)) << run.result.err;
        }
        EXPECT_EQ("", box.ReadFile("out0")) << "a refused record ends the stage";
    }
}

TEST(ShellStage, StageOperandIsBatchOrNothing)
{
    Sandbox box;
    PipeRun refused = RunPipe(box, "literal /echo x/ | shell batches | sink FILE out0");
    EXPECT_EQ(2005, refused.rc);
    EXPECT_TRUE(Has(refused.result.err, Message("2005IE: Invalid argument: 'batches', 'BATCH' operand expected.")))
        << refused.result.err;
    EXPECT_FALSE(box.Exists("out0")) << "refused before any record";

    for (const char* operand : {"BATCH", "bat", "Batch"}) {
        SCOPED_TRACE(operand);
        PipeRun run = RunPipe(box, std::string("literal /echo x/ | shell ") + operand + " | sink FILE out0");
        EXPECT_EQ(0, run.rc) << run.result.err;
        EXPECT_EQ("x\n", box.ReadFile("out0"));
    }
}

TEST(ShellStage, ExitCodeAboveMaxErrorFailsTheCommand)
{
    struct Case {
        const char* record;
        long long rc;
        const char* exitCode;  // as the message shows it, or null for a success
    } cases[] = {
        {"exit 0", 0, nullptr},
        {"exit 1", 2030, "1"},
        {"MAXRC 1 exit 1", 0, nullptr},
        {"MAXRC 1 exit 2", 2030, "2"},
        {"MAXERROR 255 exit 255", 0, nullptr},
        {"EXE false", 2030, "1"},
        // A command killed by a signal has a negative code: never a success.
        {"MAXRC 2147483647 kill -9 $$", 2030, "-9"},
        // A shell that finds no such command.
        {"ductora-no-such-command", 2030, "127"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        Sandbox box;
        PipeRun run = RunCommands(box, std::string(c.record) + "\necho next\n");
        EXPECT_EQ(c.rc, run.rc) << run.result.err;
        if (c.exitCode == nullptr) {
            EXPECT_EQ("", run.result.err);
            EXPECT_EQ("next\n", box.ReadFile("out0"));
            continue;
        }
        EXPECT_TRUE(Has(run.result.err, Message("2030RE:"))) << run.result.err;
        EXPECT_TRUE(Has(run.result.err, "Failure executing shell command.")) << run.result.err;
        EXPECT_TRUE(Has(run.result.err, std::string("Process Rc: ") + c.exitCode + " is negative or exceeds"))
            << run.result.err;
        EXPECT_EQ("", box.ReadFile("out0")) << "the stage ended at the failure";
    }

    // The message shows the command line as it was started.
    Sandbox box;
    PipeRun run = RunCommands(box, "MAXRC 4 exit 5\n");
    EXPECT_TRUE(Has(run.result.err, "With arg: '/bin/sh -c exit 5'.")) << run.result.err;
    EXPECT_TRUE(Has(run.result.err, "Process Rc: 5 is negative or exceeds the maximum allowed Rc: 4.")) << run.result.err;
    PipeRun direct = RunCommands(box, "EXE sh -c \"exit 6\"\n");
    EXPECT_TRUE(Has(direct.result.err, "With arg: 'sh -c \"exit 6\"'.")) << direct.result.err;

    // Its standard error is still copied before the code is looked at.
    PipeRun missing = RunCommands(box, "ductora-no-such-command\n");
    EXPECT_TRUE(Has(box.ReadFile("out1"), "ductora-no-such-command")) << box.ReadFile("out1");
}

TEST(ShellStage, ProgramThatCannotStartIsRefused)
{
    Sandbox box;
    PipeRun run = RunCommands(box, "EXE ductora-no-such-program a b\necho never\n");
    EXPECT_EQ(2013, run.rc) << run.result.err;
    EXPECT_TRUE(Has(run.result.err, Message("2013RE:"))) << run.result.err;
    EXPECT_TRUE(Has(run.result.err, "Failure launching process: 'ductora-no-such-program a b', Rc: 2,"))
        << run.result.err;
    EXPECT_TRUE(Has(run.result.err, "Reason: No such file or directory")) << run.result.err;
    EXPECT_EQ("", box.ReadFile("out0"));

    box.WriteFile("plain.txt", "not a program\n", 0644);
    PipeRun denied = RunCommands(box, "EXE ./plain.txt\n");
    EXPECT_EQ(2013, denied.rc) << denied.result.err;
    EXPECT_TRUE(Has(denied.result.err, "Rc: 13,")) << denied.result.err;
    EXPECT_TRUE(Has(denied.result.err, "Reason: Permission denied")) << denied.result.err;

    // A command of nothing but an empty quoted word names no program.
    PipeRun empty = RunCommands(box, "EXE \"\"\n");
    EXPECT_EQ(2013, empty.rc) << empty.result.err;
}

TEST(ShellStage, BatchGoesOnAfterAFailingCommand)
{
    Sandbox box;
    PipeRun run = RunCommands(box,
                              "echo one\n"
                              "exit 4\n"
                              "EXE ductora-no-such-program\n"
                              "NOWAIT echo x\n"
                              "echo two\n",
                              "BATCH");
    // Each failure is reported; the exit code only as a warning.
    EXPECT_EQ(2063, run.rc) << run.result.err;
    EXPECT_TRUE(Has(run.result.err, Message("2030RW:"))) << run.result.err;
    EXPECT_TRUE(Has(run.result.err, Message("2013RE:"))) << run.result.err;
    EXPECT_TRUE(Has(run.result.err, Message("2063RE:"))) << run.result.err;
    EXPECT_EQ("one\ntwo\n", box.ReadFile("out0"));

    // A failed exit code alone leaves the return code as it was.
    PipeRun warned = RunCommands(box, "exit 4\necho after\n", "BATCH");
    EXPECT_EQ(0, warned.rc) << warned.result.err;
    EXPECT_TRUE(Has(warned.result.err, Message("2030RW:"))) << warned.result.err;
    EXPECT_EQ("after\n", box.ReadFile("out0"));
}

TEST(ShellStage, CommandLineLongerThanTheLimitIsRefused)
{
    // 32766 characters in all is the longest command line.
    Sandbox box;
    const std::string fits = "EXE true " + std::string(32766 - 5, 'x');
    PipeRun run = RunCommands(box, fits + "\necho done\n");
    EXPECT_EQ(0, run.rc) << run.result.err.substr(0, 300);
    EXPECT_EQ("done\n", box.ReadFile("out0"));

    PipeRun over = RunCommands(box, fits + "x\necho never\n");
    EXPECT_EQ(2010, over.rc) << over.result.err.substr(0, 300);
    EXPECT_TRUE(Has(over.result.err, Message("2010RE:"))) << over.result.err.substr(0, 300);
    EXPECT_TRUE(Has(over.result.err, "Buffer overflow")) << over.result.err.substr(0, 300);
    EXPECT_EQ("", box.ReadFile("out0"));

    // Through the shell, its own part of the line counts.
    const std::string shellFits = ": " + std::string(32766 - 11 - 2, 'y');
    PipeRun shell = RunCommands(box, shellFits + "\n" + shellFits + "y\n");
    EXPECT_EQ(2010, shell.rc) << shell.result.err.substr(0, 300);
}

TEST(ShellStage, NowaitStartsTheProgramAndGoesOnAtOnce)
{
    Sandbox box;
    const auto started = std::chrono::steady_clock::now();
    PipeRun run = RunCommands(box,
                              "EXE NOWAIT sh -c \"sleep 1; echo late > later.txt\"\n"
                              "EXE ASYNCHRONOUS sleep 20\n"
                              "echo waited\n");
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(0, run.rc) << run.result.err;
    EXPECT_LT(took, std::chrono::seconds(10)) << "a command not waited for held up the stage";
    // Nothing of a command not waited for is copied.
    EXPECT_EQ("waited\n", box.ReadFile("out0"));
    EXPECT_TRUE(ductest::WaitUntil([&] { return box.Exists("later.txt") && box.ReadFile("later.txt") == "late\n"; },
                                   std::chrono::seconds(10)))
        << "the command was not left to run";
}

TEST(ShellStage, MuchOutputOnBothStreamsDoesNotDeadlock)
{
    Sandbox box;
    // Error first and far more than a pipe holds, then output; then both at once.
    PipeRun run = RunCommands(box,
                              "seq 1 200000 >&2; echo last\n"
                              "seq 1 100000 | tee /dev/stderr\n");
    EXPECT_FALSE(run.result.timedOut);
    EXPECT_EQ(0, run.rc) << run.result.err;
    std::vector<std::string> out0 = Lines(box.ReadFile("out0"));
    std::vector<std::string> out1 = Lines(box.ReadFile("out1"));
    ASSERT_EQ(100001u, out0.size());
    ASSERT_EQ(300000u, out1.size());
    EXPECT_EQ("last", out0[0]);
    EXPECT_EQ("1", out0[1]);
    EXPECT_EQ("100000", out0[100000]);
    EXPECT_EQ("200000", out1[199999]);
    EXPECT_EQ("1", out1[200000]);
    EXPECT_EQ("100000", out1[299999]);
}

TEST(ShellStage, AReaderThatEndsEarlyEndsTheCommandQuietly)
{
    Sandbox box;
    PipeRun run = RunPipe(box, "literal /yes line/ | shell | take 3 | sink FILE out0");
    EXPECT_FALSE(run.result.timedOut);
    EXPECT_EQ(0, run.rc) << run.result.err;
    EXPECT_EQ("", run.result.err);
    EXPECT_EQ("line\nline\nline\n", box.ReadFile("out0"));
}

TEST(ShellStage, ProcessLeftBehindDoesNotHoldUpTheStage)
{
    Sandbox box;
    const auto started = std::chrono::steady_clock::now();
    PipeRun run = RunCommands(box, "echo a; sleep 30 & echo b\n");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_EQ(0, run.rc) << run.result.err;
    EXPECT_EQ("a\nb\n", box.ReadFile("out0"));
}

TEST(ShellStage, CommandThatDoesNotEndWhenTheRunStops)
{
    Sandbox box;
    box.SetTimeout(std::chrono::seconds(60));
    // Another stage fails while the command waits: the run ends at once.
    const auto started = std::chrono::steady_clock::now();
    PipeRun quiet = RunPipe(box,
                            "(end ?) literal /sleep 40/ | shell | sink FILE out0"
                            " ? script LOG log ; sleep 500 ; rc 5");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_FALSE(quiet.result.timedOut);
    EXPECT_EQ(5, quiet.rc) << quiet.result.err;
    EXPECT_FALSE(Has(quiet.result.err, "2030")) << "a stopped run reports no exit code";

    // The same while the command writes on without end.
    const auto again = std::chrono::steady_clock::now();
    PipeRun busy = RunPipe(box,
                           "(end ?) literal /yes/ | s: shell | sink FILE out0 ? s: | sink FILE out1"
                           " ? script LOG log ; sleep 500 ; rc 6");
    EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::seconds(20));
    EXPECT_FALSE(busy.result.timedOut);
    EXPECT_EQ(6, busy.rc) << busy.result.err;
    EXPECT_FALSE(Has(busy.result.err, "2030")) << busy.result.err;
    EXPECT_TRUE(Has(box.ReadFile("out0"), "y\ny\n"));
}

}  // namespace
