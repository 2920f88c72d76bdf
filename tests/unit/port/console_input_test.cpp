// Console input under a pseudo-terminal: line input in chunks, whole lines,
// the single-key pause, and waits ended by a waker.
#include "port/console.h"

#include <signal.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "port/text.h"
#include "port/waker.h"
#include "tests/unit/port/ptysession.h"

namespace {

using namespace std::chrono_literals;
using port::Console;
using port::ConsoleStatus;
using port::Waker;
using ptytest::PtySession;
using ptytest::Say;

// Letters that change from one position to the next, so lost or moved
// characters show.
std::string Letters(size_t count, char first = 'a')
{
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += static_cast<char>(first + i % 26);
    return text;
}

const char* StatusName(ConsoleStatus status)
{
    switch (status) {
    case ConsoleStatus::Data: return "data";
    case ConsoleStatus::EndOfFile: return "eof";
    case ConsoleStatus::Error: return "error";
    case ConsoleStatus::Interrupted: return "interrupted";
    case ConsoleStatus::HungUp: return "hungup";
    }
    return "?";
}

std::string Describe(const port::ConsoleChunk& chunk)
{
    return port::Format("%s %d %zu [%s]", StatusName(chunk.status), chunk.endsLine ? 1 : 0,
                        chunk.text.size(), chunk.text.c_str());
}

std::string Describe(const port::ConsoleLine& line)
{
    return port::Format("%s %d %zu [%s]", StatusName(line.status), line.truncated ? 1 : 0,
                        line.text.size(), line.text.c_str());
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

bool CanonicalWithEcho(const termios& modes)
{
    return (modes.c_lflag & ICANON) != 0 && (modes.c_lflag & ECHO) != 0;
}

TEST(ConsoleChunks, LongLinesComeIn127sAndOnlyTheLastEndsTheLine)
{
    const std::string line200 = Letters(200);
    const std::string line127 = Letters(127, 'A');
    PtySession session([](int report) {
        Console console;
        for (int i = 0; i < 7; ++i) {
            port::ConsoleChunk chunk = console.ReadChunk(nullptr);
            Say(report, Describe(chunk));
            if (chunk.status != ConsoleStatus::Data)
                break;
        }
        return 0;
    });
    ASSERT_TRUE(session.Started());
    // ^D after text hands over the text without a line end; ^D on an empty line is end of file.
    ASSERT_TRUE(session.Type(line200 + "\n" + "\n" + line127 + "\n" + "ab\x04" + "\x04"));
    ASSERT_EQ(session.Finish(), 0) << session.Report();

    const std::vector<std::string> expected = {
        "data 0 127 [" + line200.substr(0, 127) + "]",
        "data 1 73 [" + line200.substr(127) + "]",
        "data 1 0 []",  // the empty line
        "data 0 127 [" + line127 + "]",
        "data 1 0 []",  // a line of exactly 127: its line end comes alone
        "data 0 2 [ab]",
        "eof 0 0 []",
    };
    EXPECT_EQ(Lines(session.Report()), expected);
}

TEST(ConsoleLine, KeepsTheFirst999CharactersAndDropsTheRestOfTheLine)
{
    const std::string line1500 = Letters(1500);
    const std::string line999 = Letters(999, 'A');
    PtySession session([](int report) {
        Console console;
        for (int i = 0; i < 5; ++i) {
            port::ConsoleLine line = console.ReadLine(nullptr);
            Say(report, Describe(line));
            if (line.status != ConsoleStatus::Data)
                break;
        }
        return 0;
    });
    ASSERT_TRUE(session.Started());
    ASSERT_TRUE(session.Type(line1500 + "\n" + line999 + "\n" + "short\n" + "abc\x04\x04" + "\x04"));
    ASSERT_EQ(session.Finish(), 0) << session.Report();

    const std::vector<std::string> expected = {
        "data 1 999 [" + line1500.substr(0, 999) + "]",
        "data 0 999 [" + line999 + "]",
        "data 0 5 [short]",  // nothing of the long line's rest leaks into the next line
        "data 0 3 [abc]",    // text before an end of file is not lost; that end of file ends it
        "eof 0 0 []",
    };
    EXPECT_EQ(Lines(session.Report()), expected);
}

TEST(ConsolePause, OneKeyWithoutEnterNotEchoedThenTheTerminalIsRestored)
{
    PtySession session([](int report) {
        Console console;
        ConsoleStatus status = console.PauseForKey(nullptr);
        termios after;
        if (tcgetattr(STDIN_FILENO, &after) != 0)
            return 2;
        Say(report, port::Format("pause %s restored=%d", StatusName(status),
                                 CanonicalWithEcho(after) ? 1 : 0));
        Say(report, Describe(console.ReadChunk(nullptr)));
        return 0;
    });
    ASSERT_TRUE(session.Started());
    ASSERT_TRUE(session.WaitForModes([](const termios& m) {
        return (m.c_lflag & ICANON) == 0 && (m.c_lflag & ECHO) == 0;
    })) << "the pause did not switch canonical mode and echo off";
    ASSERT_TRUE(session.Type("q"));
    ASSERT_TRUE(session.WaitForReport("pause")) << "one key without Enter did not end the pause";
    ASSERT_TRUE(session.WaitForModes(CanonicalWithEcho));
    ASSERT_TRUE(session.Type("line\n"));
    ASSERT_EQ(session.Finish(), 0) << session.Report();

    const std::vector<std::string> expected = {
        "pause data restored=1",
        "data 1 4 [line]",  // the key was taken by the pause, line input works again
    };
    EXPECT_EQ(Lines(session.Report()), expected);
    EXPECT_EQ(session.Screen().find('q'), std::string::npos) << "the key was echoed: " << session.Screen();
    EXPECT_NE(session.Screen().find("line"), std::string::npos) << "echo was not restored";
}

// Each kind of wait ends soon after another thread signals the waker, takes
// nothing from the terminal, and leaves its modes as they were.
// A hang-up ends a wait for input as a hang-up, never as an end of file
// typed, and every later read says the same.
TEST(ConsoleHangUp, EndsTheWaitAsAHangUpNotAsEndOfFile)
{
    PtySession session([](int report) {
        signal(SIGHUP, SIG_IGN);
        Console console;
        Say(report, "waiting");
        Say(report, "chunk " + Describe(console.ReadChunk(nullptr)));
        Say(report, "line " + Describe(console.ReadLine(nullptr)));
        return 0;
    });
    ASSERT_TRUE(session.Started());
    ASSERT_TRUE(session.WaitForReport("waiting"));
    std::this_thread::sleep_for(100ms);  // into its wait
    session.HangUp();
    ASSERT_EQ(session.Finish(), 0) << session.Report();
    const std::vector<std::string> expected = {"waiting", "chunk hungup 0 0 []", "line hungup 0 0 []"};
    EXPECT_EQ(Lines(session.Report()), expected);
}

TEST(ConsoleWaker, EndsEveryKindOfWaitWithoutLosingInput)
{
    PtySession session([](int report) {
        Console console;
        Waker waker;
        auto signalSoon = [&] {
            return std::thread([&] {
                std::this_thread::sleep_for(100ms);
                waker.Signal();
            });
        };
        auto elapsed = [](std::chrono::steady_clock::time_point start) {
            return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now() - start)
                                              .count());
        };

        auto start = std::chrono::steady_clock::now();
        std::thread stopper = signalSoon();
        port::ConsoleChunk chunk = console.ReadChunk(&waker);
        stopper.join();
        Say(report, port::Format("chunk %s %d", StatusName(chunk.status), elapsed(start) < 3000));

        waker.Reset();
        start = std::chrono::steady_clock::now();
        stopper = signalSoon();
        port::ConsoleLine line = console.ReadLine(&waker);
        stopper.join();
        Say(report, port::Format("line %s %d", StatusName(line.status), elapsed(start) < 3000));

        waker.Reset();
        start = std::chrono::steady_clock::now();
        stopper = signalSoon();
        ConsoleStatus key = console.PauseForKey(&waker);
        stopper.join();
        termios after;
        bool restored = tcgetattr(STDIN_FILENO, &after) == 0 && CanonicalWithEcho(after);
        Say(report, port::Format("key %s %d restored=%d", StatusName(key), elapsed(start) < 3000,
                                 restored ? 1 : 0));

        // A stop already signalled wins over input that waits; the input stays.
        waker.Reset();
        Say(report, "ready");
        pollfd pending{STDIN_FILENO, POLLIN, 0};
        if (poll(&pending, 1, 5000) != 1)
            return 3;
        waker.Signal();
        Say(report, "signalled " + Describe(console.ReadChunk(&waker)));
        waker.Reset();
        Say(report, "after " + Describe(console.ReadChunk(&waker)));
        return 0;
    });
    ASSERT_TRUE(session.Started());
    ASSERT_TRUE(session.WaitForReport("ready"));
    ASSERT_TRUE(session.Type("later\n"));
    ASSERT_EQ(session.Finish(), 0) << session.Report();

    const std::vector<std::string> expected = {
        "chunk interrupted 1",
        "line interrupted 1",
        "key interrupted 1 restored=1",
        "ready",
        "signalled interrupted 0 0 []",
        "after data 1 5 [later]",
    };
    EXPECT_EQ(Lines(session.Report()), expected);
}

}  // namespace
