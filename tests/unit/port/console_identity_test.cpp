// The console's identity and where console output goes, with and without a
// controlling terminal.
#include "port/console.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "port/text.h"
#include "tests/unit/port/childtest.h"
#include "tests/unit/port/ptysession.h"

namespace {

using namespace std::chrono_literals;
using port::Console;
using port::ConsoleStatus;
using ptytest::PtySession;
using ptytest::Say;

TEST(ConsoleIdentity, ParsesTheTerminalFieldAfterTheLastParenthesis)
{
    struct Case {
        const char* stat;
        bool ok;
        unsigned terminal;
    };
    const Case cases[] = {
        {"4242 (bash) S 1 4242 4242 34817 4242 4194560 100", true, 34817},
        {"7 (a b) S 1 7 7 34818 -1 0", true, 34818},
        // a name that holds ") S 9 9 9 1 " must not be taken for the fields
        {"7 (x) S 9 9 9 1 (y)) R 2 3 4 1025 5", true, 1025},
        {"7 (sleep) S 1 7 7 0 -1 0", true, 0},
        // minor numbers above 255 put bits above 16; negative when bit 31 is set
        {"7 (n) S 1 7 7 1048832 -1", true, 1048832},
        {"7 (n) S 1 7 7 -2147483392 -1", true, 0x80000100u},
        {"7 (n) S 1 7 7", false, 0},       // too short
        {"7 (n) S 1 7 7 tty -1", false, 0},  // not a number
        {"7 n S 1 7 7 34817 -1", false, 0},  // no name
        {"", false, 0},
    };
    for (const Case& c : cases) {
        unsigned terminal = 12345;
        EXPECT_EQ(port::ParseStatTerminal(c.stat, terminal), c.ok) << c.stat;
        if (c.ok) {
            EXPECT_EQ(terminal, c.terminal) << c.stat;
        }
    }
}

// The identity is the terminal's device number, and a process that has left
// the terminal's session has none, cannot open the console and has identity 0.
TEST(ConsoleIdentity, IsTheTerminalDeviceUnderAPtyAndZeroAfterSetsid)
{
    PtySession session([](int report) {
        struct stat slave;
        if (fstat(STDIN_FILENO, &slave) != 0)
            return 2;
        Console console;
        Say(report, port::Format("id=%u rdev=%u tty=%d", port::ConsoleIdentity(),
                                 static_cast<unsigned>(slave.st_rdev), console.HasTerminal() ? 1 : 0));
        pid_t detached = fork();
        if (detached == 0) {
            if (setsid() < 0)
                _exit(3);
            Console none;
            Say(report, port::Format("detached id=%u tty=%d openerror=%d", port::ConsoleIdentity(),
                                     none.HasTerminal() ? 1 : 0, none.OpenError()));
            _exit(0);
        }
        int status = childtest::WaitPidFor(detached, 5s);
        return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : 4;
    });
    ASSERT_TRUE(session.Started());
    ASSERT_EQ(session.Finish(), 0) << session.Report();

    unsigned id = 0, rdev = 0;
    int tty = -1;
    ASSERT_EQ(sscanf(session.Report().c_str(), "id=%u rdev=%u tty=%d", &id, &rdev, &tty), 3)
        << session.Report();
    EXPECT_NE(id, 0u);
    EXPECT_EQ(id, rdev) << "the identity is the terminal's device number";
    EXPECT_EQ(tty, 1);
    EXPECT_NE(session.Report().find(port::Format("detached id=0 tty=0 openerror=%d", ENXIO)),
              std::string::npos)
        << session.Report();
}

// Without a terminal, console output goes to standard error, whole even when
// standard error takes it a little at a time, and console input is at end of file at once.
TEST(ConsoleOutput, GoesToStandardErrorWithoutATerminal)
{
    int err[2], report[2];
    ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
    std::string text;
    for (int i = 0; i < 200000; ++i)
        text += static_cast<char>('a' + i % 26);

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(err[0]);
        close(report[0]);
        if (setsid() < 0 || dup2(err[1], STDERR_FILENO) < 0)
            _exit(2);
        close(err[1]);
        // A non-blocking standard error gives short writes and EAGAIN.
        fcntl(STDERR_FILENO, F_SETFL, fcntl(STDERR_FILENO, F_GETFL) | O_NONBLOCK);
        Console console;
        bool written = console.Write(text);
        close(STDERR_FILENO);
        auto start = std::chrono::steady_clock::now();
        port::ConsoleChunk chunk = console.ReadChunk(nullptr);
        port::ConsoleLine line = console.ReadLine(nullptr);
        ConsoleStatus key = console.PauseForKey(nullptr);
        auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        Say(report[1], port::Format("tty=%d written=%d chunk=%d line=%d key=%d ms=%lld",
                                    console.HasTerminal() ? 1 : 0, written ? 1 : 0,
                                    static_cast<int>(chunk.status), static_cast<int>(line.status),
                                    static_cast<int>(key), static_cast<long long>(took.count())));
        _exit(0);
    }
    close(err[1]);
    close(report[1]);
    bool timedOut = false;
    std::string seen = childtest::ReadUntilEof(err[0], 10s, &timedOut);
    std::string said = childtest::ReadUntilEof(report[0], 10s);
    close(err[0]);
    close(report[0]);
    int status = childtest::WaitPidFor(child, 10s);
    ASSERT_NE(status, -1);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(seen.size(), text.size());
    EXPECT_TRUE(seen == text) << "standard error did not get the text whole and in order";

    int tty = -1, written = -1, chunk = -1, line = -1, key = -1;
    long long ms = -1;
    ASSERT_EQ(sscanf(said.c_str(), "tty=%d written=%d chunk=%d line=%d key=%d ms=%lld", &tty,
                     &written, &chunk, &line, &key, &ms),
              6)
        << said;
    EXPECT_EQ(tty, 0);
    EXPECT_EQ(written, 1);
    const int eof = static_cast<int>(ConsoleStatus::EndOfFile);
    EXPECT_EQ(chunk, eof);
    EXPECT_EQ(line, eof);
    EXPECT_EQ(key, eof) << "no terminal, no pause";
    EXPECT_LT(ms, 1000);
}

// With a terminal, console output reaches the terminal even when standard
// error is redirected elsewhere.
TEST(ConsoleOutput, GoesToTheTerminalNotToRedirectedStandardError)
{
    PtySession session([](int report) {
        int err[2];
        if (pipe2(err, O_NONBLOCK) != 0 || dup2(err[1], STDERR_FILENO) < 0)
            return 2;
        Console console;
        bool written = console.Write("shown on the terminal\n");
        char buffer[256];
        ssize_t leaked = read(err[0], buffer, sizeof buffer);
        Say(report, port::Format("written=%d leaked=%zd", written ? 1 : 0, leaked < 0 ? 0 : leaked));
        return 0;
    });
    ASSERT_TRUE(session.Started());
    ASSERT_EQ(session.Finish(), 0) << session.Report();
    EXPECT_NE(session.Report().find("written=1 leaked=0"), std::string::npos) << session.Report();
    session.PumpUntil([&] { return session.Screen().find("shown on the terminal") != std::string::npos; },
                      2s);
    EXPECT_NE(session.Screen().find("shown on the terminal"), std::string::npos) << session.Screen();
}

}  // namespace
