#include "port/process.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>

#include "port/text.h"
#include "tests/unit/port/childtest.h"
#include "tests/unit/port/testpipe.h"

namespace {

using namespace std::chrono_literals;
using childtest::TempDir;
using port::ChildProcess;
using port::ProcessOptions;
using port::StartError;
using port::StdStream;

ProcessOptions Shell(const std::string& script, std::vector<std::string> args = {})
{
    ProcessOptions options;
    options.argv = {"/bin/sh", "-c", script};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    return options;
}

// Starts, waits with a limit and reaps; kNoExitCode when the child did not end in time.
int RunToEnd(ChildProcess& child)
{
    if (!child.WaitFor(10s)) {
        child.Signal(SIGKILL);
        child.Reap();
        return port::kNoExitCode;
    }
    return child.Reap();
}

using port_test::Pipe;

TEST(ProcessStart, ChildIsHeldUntilItsMarkersExist)
{
    TempDir dir;
    ChildProcess child;
    StartError error;
    pid_t seen = -1;
    // Exit 7 only when the marker named with the child's own pid was there when it ran.
    auto options = Shell("test -e \"$0/marker-$$\" && exit 7; exit 1", {dir.Path()});
    ASSERT_TRUE(child.Start(options, [&](pid_t pid) {
        seen = pid;
        // A child that is not held would run during this pause and miss the marker.
        std::this_thread::sleep_for(100ms);
        dir.Write("marker-" + std::to_string(pid), "", std::filesystem::perms::owner_read);
        return true;
    }, error)) << error.step << ": " << error.error;
    EXPECT_EQ(seen, child.Pid());
    EXPECT_EQ(RunToEnd(child), 7);
}

TEST(ProcessStart, RefusedPrepareKillsTheHeldChild)
{
    TempDir dir;
    ChildProcess child;
    StartError error;
    pid_t seen = -1;
    auto options = Shell("touch \"$0/ran\"", {dir.Path()});
    EXPECT_FALSE(child.Start(options, [&](pid_t pid) {
        seen = pid;
        return false;
    }, error));
    EXPECT_EQ(error.error, ECANCELED);
    EXPECT_EQ(error.step, "prepare");
    EXPECT_FALSE(child.Started());
    ASSERT_GT(seen, 0);
    EXPECT_TRUE(childtest::GoneWithin(seen, 0ms)) << "the held child was not reaped";
    EXPECT_FALSE(std::filesystem::exists(dir.File("ran"))) << "the program ran";
}

TEST(ProcessStart, ThrowingPrepareKillsTheHeldChild)
{
    TempDir dir;
    ChildProcess child;
    StartError error;
    pid_t seen = -1;
    auto options = Shell("touch \"$0/ran\"", {dir.Path()});
    EXPECT_THROW(child.Start(options, [&](pid_t pid) -> bool {
        seen = pid;
        throw std::runtime_error("no marker");
    }, error), std::runtime_error);
    ASSERT_GT(seen, 0);
    EXPECT_TRUE(childtest::GoneWithin(seen, 0ms));
    EXPECT_FALSE(std::filesystem::exists(dir.File("ran")));
}

TEST(ProcessStart, ExecFailureIsReportedAndNoChildIsLeft)
{
    TempDir dir;
    dir.Write("plain", "exit 0\n", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    struct Case {
        std::string program;
        bool searchPath;
        int error;
    } cases[] = {
        {"/nonexistent/program", false, ENOENT},
        {"ductora-no-such-program", true, ENOENT},
        {dir.File("plain"), false, EACCES},  // no execute permission
        {dir.Path(), false, EACCES},         // a folder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        ChildProcess child;
        StartError error;
        ProcessOptions options;
        options.argv = {c.program, "arg"};
        options.searchPath = c.searchPath;
        pid_t seen = -1;
        EXPECT_FALSE(child.Start(options, [&](pid_t pid) {
            seen = pid;
            return true;
        }, error));
        EXPECT_EQ(error.error, c.error) << port::ErrorText(error.error);
        EXPECT_EQ(error.step, "exec");
        EXPECT_FALSE(child.Started());
        ASSERT_GT(seen, 0);
        EXPECT_TRUE(childtest::GoneWithin(seen, 0ms)) << "a failed child was left behind";
    }
}

TEST(ProcessStart, BadArgumentsAreRefusedWithoutAChild)
{
    ChildProcess child;
    StartError error;
    ProcessOptions none;
    EXPECT_FALSE(child.Start(none, nullptr, error));
    EXPECT_EQ(error.error, EINVAL);

    ProcessOptions badFd = Shell("exit 0");
    badFd.output = StdStream::Fd(-1);
    EXPECT_FALSE(child.Start(badFd, nullptr, error));
    EXPECT_EQ(error.error, EBADF);

    ASSERT_TRUE(child.Start(Shell("exec sleep 5"), nullptr, error));
    EXPECT_FALSE(child.Start(Shell("exit 0"), nullptr, error)) << "a second child over a live one";
    EXPECT_EQ(error.error, EBUSY);
    child.Signal(SIGKILL);
    EXPECT_EQ(RunToEnd(child), port::ExitCodeForSignal(SIGKILL));
}

// PATH search as execvp: a refused entry is passed over, a script without #! runs in sh.
TEST(ProcessStart, PathSearchSkipsRefusedEntriesAndRunsPlainScripts)
{
    TempDir first, second;
    first.Write("ductora-probe", "exit 3\n", std::filesystem::perms::owner_read);
    second.Write("ductora-probe", "exit 9\n",
                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const char* old = getenv("PATH");
    std::string saved = old ? old : "";
    setenv("PATH", (first.Path() + ":" + second.Path()).c_str(), 1);
    ChildProcess child;
    StartError error;
    ProcessOptions options;
    options.argv = {"ductora-probe"};
    options.searchPath = true;
    bool started = child.Start(options, nullptr, error);
    setenv("PATH", saved.c_str(), 1);
    ASSERT_TRUE(started) << error.step << ": " << port::ErrorText(error.error);
    EXPECT_EQ(RunToEnd(child), 9);
}

TEST(ProcessWait, PidfdWaitLeavesTheReapToTheStarter)
{
    ChildProcess child;
    StartError error;
    ASSERT_TRUE(child.Start(Shell("exit 5"), nullptr, error));
    ASSERT_TRUE(child.WaitFor(10s));
    EXPECT_TRUE(child.HasEnded());
    EXPECT_TRUE(child.WaitFor(0ms));
    // Ended but not collected: still a zombie, its code kept for the starter.
    EXPECT_EQ(childtest::ProcState(child.Pid()), 'Z');
    EXPECT_FALSE(child.Reaped());
    EXPECT_EQ(child.Reap(), 5);
    EXPECT_TRUE(child.Reaped());
    EXPECT_EQ(child.Reap(), 5);
    EXPECT_TRUE(childtest::GoneWithin(child.Pid(), 0ms));
}

TEST(ProcessWait, TimedWaitExpiresAndSignalDeathIsNegative)
{
    ChildProcess child;
    StartError error;
    ASSERT_TRUE(child.Start(Shell("exec sleep 30"), nullptr, error));
    auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(child.WaitFor(100ms));
    EXPECT_GE(std::chrono::steady_clock::now() - before, 100ms);
    EXPECT_FALSE(child.HasEnded());
    ASSERT_TRUE(child.Signal(SIGTERM));
    EXPECT_EQ(RunToEnd(child), -SIGTERM);
    EXPECT_FALSE(child.Signal(SIGTERM)) << "a reaped child must not be signalled";
}

TEST(ProcessWait, DroppedChildIsReapedWhenItEnds)
{
    pid_t pid;
    {
        ChildProcess child;
        StartError error;
        ASSERT_TRUE(child.Start(Shell("exec sleep 0.3"), nullptr, error));
        pid = child.Pid();
    }
    EXPECT_NE(childtest::ProcState(pid), 0) << "dropping the child must not kill it";
    EXPECT_TRUE(childtest::GoneWithin(pid, 10s)) << "left as a zombie";
}

// The child gets default dispositions and an empty mask, whatever the starter has.
TEST(ProcessStart, ChildHasDefaultSignalsAndEmptyMask)
{
    struct sigaction ignore = {}, oldTerm = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGTERM, &ignore, &oldTerm);
    sigset_t usr1, oldMask;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &usr1, &oldMask);

    Pipe out;
    ChildProcess cat;
    StartError error;
    ProcessOptions options;
    options.argv = {"/bin/cat", "/proc/self/status"};
    options.output = StdStream::Fd(out.fd[1]);
    bool started = cat.Start(options, nullptr, error);
    out.CloseWrite();
    // A shell that started with SIGTERM ignored could never be killed by it.
    ChildProcess sh;
    bool shStarted = sh.Start(Shell("kill -TERM $$; exit 3"), nullptr, error);

    sigaction(SIGTERM, &oldTerm, nullptr);
    pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);

    ASSERT_TRUE(started);
    std::string status = childtest::ReadUntilEof(out.fd[0], 10s);
    EXPECT_EQ(RunToEnd(cat), 0);
    EXPECT_NE(status.find("SigBlk:\t0000000000000000\n"), std::string::npos) << status;
    EXPECT_NE(status.find("SigIgn:\t0000000000000000\n"), std::string::npos) << status;
    ASSERT_TRUE(shStarted);
    EXPECT_EQ(RunToEnd(sh), -SIGTERM);
}

TEST(ProcessStart, EnvironmentEntriesReplaceTheInheritedOnes)
{
    setenv("DUCTORA_PROCESS_TEST", "inherited", 1);
    setenv("DUCTORA_PROCESS_TEST_KEPT", "kept", 1);
    // Once, with the new value; a name that only begins like another leaves it alone.
    auto options = Shell("[ \"$DUCTORA_PROCESS_TEST\" = given ] && [ \"$DUCTORA_PROCESS_TEST_KEPT\" = kept ]"
                         " && [ \"$DUCTORA_PROCESS_NEW\" = a=b ]"
                         " && [ \"$(env | grep -c '^DUCTORA_PROCESS_TEST=')\" = 1 ] && exit 7; exit 1");
    options.environment = {"DUCTORA_PROCESS_TEST=given", "DUCTORA_PROCESS_NEW=a=b"};
    ChildProcess child;
    StartError error;
    const bool started = child.Start(options, nullptr, error);
    unsetenv("DUCTORA_PROCESS_TEST");
    unsetenv("DUCTORA_PROCESS_TEST_KEPT");
    ASSERT_TRUE(started) << error.step;
    EXPECT_EQ(RunToEnd(child), 7);
}

TEST(ProcessStart, OnlyTheAskedDescriptorsAreInherited)
{
    // A descriptor without close-on-exec, as a careless opener leaves it.
    int stray = open("/dev/null", O_RDONLY);
    ASSERT_GE(stray, 0);
    ASSERT_EQ(dup2(stray, 77), 77);
    close(stray);
    Pipe in, out, err;
    ASSERT_EQ(write(in.fd[1], "hello\n", 6), 6);
    in.CloseWrite();
    ChildProcess child;
    StartError error;
    // ls lists its own descriptors: the three standard ones and the one it reads with.
    auto options = Shell("read line; printf '%s|' \"$line\"; printf err >&2;"
                         "test -e /proc/$$/fd/77 && exit 1; exec ls /proc/self/fd");
    options.input = StdStream::Fd(in.fd[0]);
    options.output = StdStream::Fd(out.fd[1]);
    options.error = StdStream::Fd(err.fd[1]);
    bool started = child.Start(options, nullptr, error);
    close(77);
    out.CloseWrite();
    err.CloseWrite();
    ASSERT_TRUE(started);
    EXPECT_EQ(childtest::ReadUntilEof(out.fd[0], 10s), "hello|0\n1\n2\n3\n");
    EXPECT_EQ(childtest::ReadUntilEof(err.fd[0], 10s), "err");
    EXPECT_EQ(RunToEnd(child), 0) << "descriptor 77 leaked into the child";
}

// Descriptors 0, 1, 2 of the starter handed over crosswise end up where asked.
TEST(ProcessStart, CrosswiseStandardDescriptorsAreKeptApart)
{
    Pipe a, b;
    // A test stage of its own: fork so the test's own 1 and 2 stay untouched.
    pid_t helper = fork();
    ASSERT_GE(helper, 0);
    if (helper == 0) {
        dup2(a.fd[1], 2);  // our 2 is pipe a, our 1 is pipe b
        dup2(b.fd[1], 1);
        close(a.fd[1]);
        close(b.fd[1]);
        ChildProcess child;
        StartError error;
        ProcessOptions options;
        options.argv = {"/bin/sh", "-c", "printf out; printf err >&2"};
        options.output = StdStream::Fd(2);  // to pipe a
        options.error = StdStream::Fd(1);   // to pipe b
        if (!child.Start(options, nullptr, error))
            _exit(90);
        _exit(child.WaitFor(10s) ? child.Reap() : 91);
    }
    a.CloseWrite();
    b.CloseWrite();
    EXPECT_EQ(childtest::ReadUntilEof(a.fd[0], 10s), "out");
    EXPECT_EQ(childtest::ReadUntilEof(b.fd[0], 10s), "err");
    int status = childtest::WaitPidFor(helper, 10s);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// 7 when standard input, output and error of the shell are all /dev/null.
const char* kAllDevNull =
    "[ \"$(readlink /proc/$$/fd/0)\" = /dev/null ] && [ \"$(readlink /proc/$$/fd/1)\" = /dev/null ]"
    " && [ \"$(readlink /proc/$$/fd/2)\" = /dev/null ] && exit 7; exit 1";

TEST(ProcessSession, NewSessionQuietChildHasOnlyDevNull)
{
    Pipe pipe;  // shows the check can fail
    struct Case {
        bool newSession, quiet;
        StdStream in, out, err;
        int exitCode;
    } cases[] = {
        {true, true, StdStream::FromParent(), StdStream::FromParent(), StdStream::FromParent(), 7},
        {false, false, StdStream::DevNull(), StdStream::DevNull(), StdStream::DevNull(), 7},
        {false, true, StdStream::DevNull(), StdStream::FromParent(), StdStream::FromParent(), 7},
        {false, false, StdStream::DevNull(), StdStream::Fd(pipe.fd[1]), StdStream::DevNull(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "newSession " << c.newSession << " quiet " << c.quiet);
        auto options = Shell(kAllDevNull);
        options.newSession = c.newSession;
        options.quiet = c.quiet;
        options.input = c.in;
        options.output = c.out;
        options.error = c.err;
        ChildProcess child;
        StartError error;
        ASSERT_TRUE(child.Start(options, nullptr, error));
        EXPECT_EQ(RunToEnd(child), c.exitCode);
    }
}

TEST(ProcessSession, NewSessionLeadsItsOwnSession)
{
    // Field 6 of /proc/<pid>/stat is the session id.
    const char* leader = "set -- $(cat /proc/$$/stat); [ \"$6\" = \"$$\" ] && exit 7; exit 1";
    for (bool newSession : {true, false}) {
        SCOPED_TRACE(newSession);
        auto options = Shell(leader);
        options.newSession = newSession;
        ChildProcess child;
        StartError error;
        ASSERT_TRUE(child.Start(options, nullptr, error));
        EXPECT_EQ(RunToEnd(child), newSession ? 7 : 1);
    }
}

// Under a terminal of its own, the helper starts one child in a new session
// and one without; only the second may open /dev/tty.
TEST(ProcessSession, NewSessionChildHasNoControllingTerminal)
{
    int master = -1;
    pid_t helper = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(helper, 0);
    if (helper == 0) {
        int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (tty < 0)
            _exit(80);
        close(tty);
        int codes[2];
        for (int i = 0; i < 2; ++i) {
            ProcessOptions options;
            options.argv = {"/bin/sh", "-c", "exec 3</dev/tty"};
            options.newSession = i == 0;
            options.quiet = true;
            ChildProcess child;
            StartError error;
            if (!child.Start(options, nullptr, error))
                _exit(81);
            if (!child.WaitFor(10s))
                _exit(82);
            codes[i] = child.Reap();
        }
        _exit(codes[0] != 0 && codes[1] == 0 ? 0 : 83);
    }
    childtest::ReadUntilEof(master, 10s);  // ends with EIO once the helper is gone
    int status = childtest::WaitPidFor(helper, 10s);
    close(master);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "80: no terminal for the helper, 83: the new-session child opened /dev/tty "
           "or the other did not";
}

}  // namespace
