#pragma once
// Test support for the cross-process objects: a fresh private directory per
// test, and forked children that are always waited for with a time limit.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace port_test {

// Points XDG_RUNTIME_DIR at a new temporary folder for the test.
class PrivateDirTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/ductora-unit-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base_ = pattern;
        setenv("XDG_RUNTIME_DIR", base_.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("XDG_RUNTIME_DIR");
        std::error_code ignored;
        std::filesystem::remove_all(base_, ignored);
    }
    std::string ObjectDir() const { return base_ + "/ductora"; }

    std::string base_;
};

inline int PidFd(pid_t pid)
{
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

// Runs `body` in a forked child, which _exit()s with its result.
inline pid_t ForkChild(const std::function<int()>& body)
{
    pid_t pid = fork();
    if (pid == 0)
        _exit(body());
    return pid;
}

// The child's exit code; -1 when it did not end in time (it is then killed)
// or ended by a signal.
inline int WaitChild(pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    int fd = PidFd(pid);
    if (fd >= 0) {
        pollfd p{fd, POLLIN, 0};
        int n = poll(&p, 1, static_cast<int>(limit.count()));
        close(fd);
        if (n <= 0)
            kill(pid, SIGKILL);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline void KillChild(pid_t pid)
{
    kill(pid, SIGKILL);
    WaitChild(pid);
}

// One direction of a pipe between parent and child, read with a time limit.
class Channel {
public:
    Channel()
    {
        int fds[2];
        if (pipe(fds) == 0) {
            read_ = fds[0];
            write_ = fds[1];
        }
    }
    ~Channel()
    {
        if (read_ >= 0)
            close(read_);
        if (write_ >= 0)
            close(write_);
    }
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    bool Send(char c) { return write(write_, &c, 1) == 1; }
    // The next byte, or 0 when none came in time.
    char Receive(std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        pollfd p{read_, POLLIN, 0};
        char c = 0;
        if (poll(&p, 1, static_cast<int>(limit.count())) == 1 && read(read_, &c, 1) == 1)
            return c;
        return 0;
    }

private:
    int read_ = -1;
    int write_ = -1;
};

}  // namespace port_test
