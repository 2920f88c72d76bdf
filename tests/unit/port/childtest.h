#pragma once
// Small helpers for the tests that start children: a scratch folder, bounded
// reads and bounded waits, so a lost child fails a test instead of hanging it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace childtest {

using namespace std::chrono_literals;

class TempDir {
public:
    TempDir()
    {
        char name[] = "/tmp/ductora-child-XXXXXX";
        if (mkdtemp(name))
            m_path = name;
    }
    ~TempDir()
    {
        if (!m_path.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_path, ignored);
        }
    }
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }
    void Write(const std::string& name, const std::string& text, std::filesystem::perms mode) const
    {
        std::ofstream(File(name)) << text;
        std::filesystem::permissions(File(name), mode);
    }

private:
    std::string m_path;
};

// Reads until end of file or the deadline; `timedOut` tells which.
inline std::string ReadUntilEof(int fd, std::chrono::milliseconds limit, bool* timedOut = nullptr)
{
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + limit;
    if (timedOut)
        *timedOut = false;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            if (timedOut)
                *timedOut = true;
            return text;
        }
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buffer[4096];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return text;
        text.append(buffer, static_cast<size_t>(n));
    }
}

// Collects a child forked by a test itself, killing it at the deadline.
// Returns the wait status, or -1 when it had to be killed.
inline int WaitPidFor(pid_t pid, std::chrono::milliseconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return status;
        if (r < 0 && errno != EINTR)
            return -1;
        std::this_thread::sleep_for(5ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

// True once no process (not even a zombie) has this pid, within the limit.
inline bool GoneWithin(pid_t pid, std::chrono::milliseconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (kill(pid, 0) != 0 && errno == ESRCH)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
}

// The state letter of /proc/<pid>/stat ('Z' for a zombie), or 0 when gone.
inline char ProcState(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size())
        return 0;
    return stat[close + 2];
}

}  // namespace childtest
