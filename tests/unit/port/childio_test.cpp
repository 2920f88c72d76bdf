#include "port/childio.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "port/text.h"
#include "tests/unit/port/childtest.h"

namespace {

using namespace std::chrono_literals;
using port::CommandChild;
using port::CommandForm;
using port::StartError;

// Everything the child wrote to one output, read only as far as peeking shows,
// as the shell stage's copiers do; stops at end of file or the deadline.
std::string Drain(CommandChild& child, CommandChild::Stream stream)
{
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        long waiting = child.Waiting(stream);
        if (waiting < 0)
            break;
        char buffer[256];
        ssize_t n = child.Read(stream, buffer, sizeof buffer);
        if (n == 0)
            return text;
        if (n > 0)
            text.append(buffer, static_cast<size_t>(n));
        else if (errno != EAGAIN)
            break;
        else
            child.WaitFor(5ms);
    }
    ADD_FAILURE() << "no end of file";
    return text;
}

TEST(ChildIo, ShellFormFillsBothPipesAndGivesTheExitCode)
{
    CommandChild child;
    StartError error;
    ASSERT_TRUE(child.Start(CommandForm::Shell, "printf abc; printf err >&2; exit 4", true, true, true,
                            error))
        << error.step << ": " << port::ErrorText(error.error);
    ASSERT_TRUE(child.WaitFor(10s));
    // Peeking counts what waits and consumes nothing: ask twice, then read it all.
    EXPECT_EQ(child.Waiting(CommandChild::Output), 3);
    EXPECT_EQ(child.Waiting(CommandChild::Output), 3);
    EXPECT_EQ(child.Waiting(CommandChild::Error), 3);
    char buffer[16];
    ASSERT_EQ(child.Read(CommandChild::Output, buffer, sizeof buffer), 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    EXPECT_EQ(child.Waiting(CommandChild::Output), 0);
    EXPECT_EQ(child.Read(CommandChild::Output, buffer, sizeof buffer), 0) << "end of file";
    EXPECT_EQ(Drain(child, CommandChild::Error), "err");
    EXPECT_EQ(child.Reap(), 4);
}

TEST(ChildIo, ReadingAnEmptyPipeDoesNotBlock)
{
    CommandChild child;
    StartError error;
    ASSERT_TRUE(child.Start(CommandForm::Shell, "exec sleep 30", true, true, true, error));
    auto before = std::chrono::steady_clock::now();
    char buffer[16];
    EXPECT_EQ(child.Read(CommandChild::Output, buffer, sizeof buffer), -1);
    EXPECT_EQ(errno, EAGAIN);
    EXPECT_EQ(child.Waiting(CommandChild::Error), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
    EXPECT_FALSE(child.HasEnded());
    child.Process().Signal(SIGKILL);
    ASSERT_TRUE(child.WaitFor(10s));
    EXPECT_EQ(child.Reap(), port::ExitCodeForSignal(SIGKILL));
}

TEST(ChildIo, LargeOutputIsCountedWhole)
{
    CommandChild child;
    StartError error;
    // More than one write's worth, still less than the pipe holds.
    ASSERT_TRUE(child.Start(CommandForm::Shell, "head -c 20000 /dev/zero", true, false, true, error));
    ASSERT_TRUE(child.WaitFor(10s));
    EXPECT_EQ(child.Waiting(CommandChild::Output), 20000);
    EXPECT_EQ(Drain(child, CommandChild::Output), std::string(20000, '\0'));
    EXPECT_EQ(child.Reap(), 0);
}

// The program form gives the words straight to the program: no shell sees them.
TEST(ChildIo, ProgramFormRunsTheSplitWords)
{
    CommandChild child;
    StartError error;
    ASSERT_TRUE(child.Start(CommandForm::Program, R"(printf "%s|" "a b" c\"d $HOME;x)", true, true, true,
                            error))
        << error.step << ": " << port::ErrorText(error.error);
    EXPECT_EQ(Drain(child, CommandChild::Output), "a b|c\"d|$HOME;x|");
    ASSERT_TRUE(child.WaitFor(10s));
    EXPECT_EQ(child.Reap(), 0);
}

TEST(ChildIo, ProgramThatCannotRunIsAnError)
{
    struct Case {
        const char* command;
        int error;
        const char* step;
    } cases[] = {
        {"ductora-no-such-program arg", ENOENT, "exec"},
        {"   \t", EINVAL, "command"},
        {"\"\" arg", EINVAL, "command"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        CommandChild child;
        StartError error;
        EXPECT_FALSE(child.Start(CommandForm::Program, c.command, true, true, true, error));
        EXPECT_EQ(error.error, c.error);
        EXPECT_EQ(error.step, c.step);
        EXPECT_FALSE(child.IsOpen(CommandChild::Output));
        EXPECT_FALSE(child.IsOpen(CommandChild::Error));
    }
}

// An output that is not wanted is /dev/null for the child, as is its input.
TEST(ChildIo, UncapturedOutputsAreDevNull)
{
    const char* check =
        "[ \"$(readlink /proc/$$/fd/0)\" = /dev/null ] || exit 1;"
        "[ \"$(readlink /proc/$$/fd/1)\" = /dev/null ] || exit 2;"
        "[ \"$(readlink /proc/$$/fd/2)\" = /dev/null ] || exit 3; exit 7";
    struct Case {
        bool out, err;
        int exitCode;
    } cases[] = {{false, false, 7}, {true, false, 2}, {false, true, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "out " << c.out << " err " << c.err);
        CommandChild child;
        StartError error;
        ASSERT_TRUE(child.Start(CommandForm::Shell, check, c.out, c.err, true, error));
        EXPECT_EQ(child.IsOpen(CommandChild::Output), c.out);
        EXPECT_EQ(child.IsOpen(CommandChild::Error), c.err);
        ASSERT_TRUE(child.WaitFor(10s));
        EXPECT_EQ(child.Reap(), c.exitCode);
        if (!c.out) {
            char byte;
            EXPECT_EQ(child.Waiting(CommandChild::Output), 0);
            EXPECT_EQ(child.Read(CommandChild::Output, &byte, 1), -1);
            EXPECT_EQ(errno, EBADF);
        }
    }
}

TEST(ChildIo, ShellFormTakesTheCommandAsOneArgument)
{
    CommandChild child;
    StartError error;
    ASSERT_TRUE(child.Start(CommandForm::Shell, "set -- a 'b c'; printf '%s|' \"$#\" \"$@\"", true,
                            true, true, error));
    EXPECT_EQ(Drain(child, CommandChild::Output), "2|a|b c|");
    ASSERT_TRUE(child.WaitFor(10s));
    EXPECT_EQ(child.Reap(), 0);
}

}  // namespace
