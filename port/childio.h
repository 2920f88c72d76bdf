#pragma once
// The shell stage's children: a command run through /bin/sh -c or as a program
// of its own, its standard output and error read through pipes that are peeked
// at without blocking, and its end seen through its pidfd.
#include <sys/types.h>

#include <chrono>
#include <string>

#include "port/process.h"

namespace port {

enum class CommandForm {
    Shell,   // /bin/sh -c <command>, the command one argument
    Program  // the command split into words (SplitCommandLine), found along PATH
};

class CommandChild {
public:
    enum Stream { Output = 0, Error = 1 };

    CommandChild() = default;
    ~CommandChild();  // closes the pipes; the child, if unreaped, is reaped when it ends
    CommandChild(const CommandChild&) = delete;
    CommandChild& operator=(const CommandChild&) = delete;

    // Starts the command with standard input /dev/null; each output a pipe when
    // captured, else /dev/null; a command that is waited for ends with this
    // process (ProcessOptions::endWithParent). False with `error` filled when
    // it does not run (a command without words: EINVAL, step "command"; a
    // pipe that cannot be made: step "output pipe" or "error pipe").
    bool Start(CommandForm form, const std::string& command, bool captureOutput,
               bool captureError, bool waited, StartError& error);

    // Whether our read end of that output is open.
    bool IsOpen(Stream stream) const { return m_fd[stream] >= 0; }
    // Our read end of that output, to wait on (POLLIN: bytes wait, or end of
    // file); -1 when it is not open. It stays ours: read it through Read.
    int Descriptor(Stream stream) const { return m_fd[stream]; }
    // Bytes waiting in that pipe, without consuming them; 0 when it is not open,
    // -1 with errno on a failure.
    long Waiting(Stream stream) const;
    // Reads at most `size` bytes without blocking: the count read, 0 at end of
    // file (every writer has gone), -1 with errno (EAGAIN: nothing waits now;
    // EBADF: not open).
    ssize_t Read(Stream stream, char* buffer, size_t size);
    // Closes our read end of that output.
    void Close(Stream stream);

    ChildProcess& Process() { return m_child; }
    pid_t Pid() const { return m_child.Pid(); }
    bool HasEnded() const { return m_child.HasEnded(); }
    bool WaitFor(std::chrono::milliseconds limit) const { return m_child.WaitFor(limit); }
    int Reap() { return m_child.Reap(); }  // exit code as ChildProcess::Reap

private:
    ChildProcess m_child;
    int m_fd[2] = {-1, -1};
};

}  // namespace port
