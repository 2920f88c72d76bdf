#pragma once
// Runs a piece of engine code in a forked child without a controlling terminal,
// so that console lines arrive on its standard error, and returns what it wrote.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

namespace ductest {

struct Detached {
    int status = -1;
    std::string err;
    std::string out;
};

inline Detached RunDetached(const std::function<int()>& body, int timeoutMs = 20000)
{
    int err[2], out[2];
    if (pipe2(err, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
        return {};
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        dup2(err[1], 2);
        dup2(out[1], 1);
        int rc = body();
        fflush(stdout);
        _exit(rc);
    }
    close(err[1]);
    close(out[1]);
    Detached result;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int fds[2] = {err[0], out[0]};
    int open = 2;
    while (open > 0 && std::chrono::steady_clock::now() < deadline) {
        pollfd p[2];
        int n = 0;
        for (int fd : fds)
            if (fd >= 0)
                p[n++] = {fd, POLLIN, 0};
        if (poll(p, static_cast<nfds_t>(n), 100) <= 0)
            continue;
        for (int i = 0; i < n; ++i) {
            if (p[i].revents == 0)
                continue;
            char buf[4096];
            ssize_t got = read(p[i].fd, buf, sizeof buf);
            int* slot = p[i].fd == fds[0] ? &fds[0] : &fds[1];
            if (got <= 0) {
                close(*slot);
                *slot = -1;
                --open;
            } else {
                (slot == &fds[0] ? result.err : result.out).append(buf, static_cast<size_t>(got));
            }
        }
    }
    for (int fd : fds)
        if (fd >= 0)
            close(fd);
    if (open > 0)
        kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace ductest
