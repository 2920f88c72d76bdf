#pragma once
// A child process on a pseudo-terminal of its own, for console tests: the
// parent types into the master side and watches the screen; the child makes
// the console calls and reports each result as a line on a pipe. Every wait is
// bounded, so a child stuck in a read fails the test instead of hanging it.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "tests/unit/port/childtest.h"

namespace ptytest {

using namespace std::chrono_literals;

// Writes one report line from the child.
inline void Say(int report, const std::string& line)
{
    std::string text = line + "\n";
    std::string_view rest = text;
    while (!rest.empty()) {
        ssize_t done = write(report, rest.data(), rest.size());
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return;
        rest.remove_prefix(static_cast<size_t>(done));
    }
}

class PtySession {
public:
    // The child runs body(report) and exits with what it returns.
    explicit PtySession(const std::function<int(int report)>& body)
    {
        int report[2];
        if (pipe2(report, O_CLOEXEC) != 0)
            return;
        pid_t pid = forkpty(&m_master, nullptr, nullptr, nullptr);
        if (pid == 0) {
            close(report[0]);
            int code = 98;
            try {
                code = body(report[1]);
            } catch (...) {
                code = 99;
            }
            _exit(code);
        }
        close(report[1]);
        if (pid < 0) {
            close(report[0]);
            m_master = -1;
            return;
        }
        m_pid = pid;
        m_report = report[0];
    }

    ~PtySession()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            int status;
            waitpid(m_pid, &status, 0);
        }
        if (m_master >= 0)
            close(m_master);
        if (m_report >= 0)
            close(m_report);
    }

    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    bool Started() const { return m_pid > 0; }
    const std::string& Report() const { return m_reportText; }
    const std::string& Screen() const { return m_screen; }

    // Types into the terminal, as a user would.
    bool Type(std::string_view text)
    {
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!text.empty()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            ssize_t done = write(m_master, text.data(), text.size());
            if (done > 0)
                text.remove_prefix(static_cast<size_t>(done));
            else if (done < 0 && errno != EINTR && errno != EAGAIN)
                return false;
            Pump(0ms);
        }
        return true;
    }

    // Closes the terminal's master side: the terminal hangs up.
    void HangUp()
    {
        if (m_master >= 0)
            close(m_master);
        m_master = -1;
        m_masterDone = true;
    }

    // Collects screen and report output until `done` holds or the limit passes.
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s)
    {
        auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (done())
                return true;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            Pump(left < 20ms ? left : 20ms);
        }
    }

    bool WaitForReport(std::string_view text, std::chrono::milliseconds limit = 10s)
    {
        return PumpUntil([&] { return m_reportText.find(text) != std::string::npos; }, limit);
    }

    // Waits until the terminal's modes (shared by master and slave) satisfy `test`.
    bool WaitForModes(const std::function<bool(const termios&)>& test,
                      std::chrono::milliseconds limit = 10s)
    {
        return PumpUntil(
            [&] {
                termios modes;
                return tcgetattr(m_master, &modes) == 0 && test(modes);
            },
            limit);
    }

    // Reads the report to its end, then collects the child. Its exit code, or
    // -1 when it died by a signal or had to be killed at the limit.
    int Finish(std::chrono::milliseconds limit = 10s)
    {
        if (m_pid <= 0)
            return -1;
        PumpUntil([&] { return m_reportDone; }, limit);
        int status = childtest::WaitPidFor(m_pid, m_reportDone ? limit : 10ms);
        m_pid = -1;
        if (status == -1 || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    }

private:
    void Pump(std::chrono::milliseconds wait)
    {
        pollfd entries[2] = {{m_masterDone ? -1 : m_master, POLLIN, 0},
                             {m_reportDone ? -1 : m_report, POLLIN, 0}};
        if (poll(entries, 2, static_cast<int>(wait.count())) <= 0)
            return;
        char buffer[4096];
        if (entries[0].revents != 0) {
            ssize_t got = read(m_master, buffer, sizeof buffer);
            if (got > 0)
                m_screen.append(buffer, static_cast<size_t>(got));
            else if (got == 0 || (errno != EINTR && errno != EAGAIN))
                m_masterDone = true;  // EIO: the child side is closed
        }
        if (entries[1].revents != 0) {
            ssize_t got = read(m_report, buffer, sizeof buffer);
            if (got > 0)
                m_reportText.append(buffer, static_cast<size_t>(got));
            else if (got == 0 || (errno != EINTR && errno != EAGAIN))
                m_reportDone = true;
        }
    }

    pid_t m_pid = -1;
    int m_master = -1;
    int m_report = -1;
    bool m_masterDone = false;
    bool m_reportDone = false;
    std::string m_screen;
    std::string m_reportText;
};

}  // namespace ptytest
