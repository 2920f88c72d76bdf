#include "port/childio.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "port/cmdline.h"

namespace port {
namespace {

void CloseBoth(int fds[2])
{
    for (int i = 0; i < 2; ++i)
        if (fds[i] >= 0) {
            close(fds[i]);
            fds[i] = -1;
        }
}

}  // namespace

CommandChild::~CommandChild()
{
    Close(Output);
    Close(Error);
}

bool CommandChild::Start(CommandForm form, const std::string& command, bool captureOutput,
                         bool captureError, bool waited, StartError& error)
{
    error = StartError{};
    if (m_child.Started() && !m_child.Reaped()) {
        error = {EBUSY, "start"};
        return false;
    }
    Close(Output);
    Close(Error);

    ProcessOptions options;
    if (form == CommandForm::Shell) {
        options.argv = {"/bin/sh", "-c", command};
    } else {
        options.argv = SplitCommandLine(command);
        options.searchPath = true;
        if (options.argv.empty() || options.argv[0].empty()) {
            error = {EINVAL, "command"};
            return false;
        }
    }
    options.input = StdStream::DevNull();
    options.endWithParent = waited;

    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    if (captureOutput && pipe2(out, O_CLOEXEC) != 0) {
        error = {errno, "output pipe"};
        return false;
    }
    if (captureError && pipe2(err, O_CLOEXEC) != 0) {
        error = {errno, "error pipe"};
        CloseBoth(out);
        return false;
    }
    // Our ends never block: the copiers read only what Waiting has shown.
    for (int fd : {out[0], err[0]})
        if (fd >= 0 && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
            error = {errno, "fcntl"};
            CloseBoth(out);
            CloseBoth(err);
            return false;
        }
    options.output = captureOutput ? StdStream::Fd(out[1]) : StdStream::DevNull();
    options.error = captureError ? StdStream::Fd(err[1]) : StdStream::DevNull();

    bool started = m_child.Start(options, nullptr, error);
    // The write ends are the child's now: with ours closed, the child's end
    // (and its descendants') brings end of file.
    if (out[1] >= 0)
        close(out[1]);
    if (err[1] >= 0)
        close(err[1]);
    if (!started) {
        if (out[0] >= 0)
            close(out[0]);
        if (err[0] >= 0)
            close(err[0]);
        return false;
    }
    m_fd[Output] = out[0];
    m_fd[Error] = err[0];
    return true;
}

long CommandChild::Waiting(Stream stream) const
{
    if (m_fd[stream] < 0)
        return 0;
    int count = 0;
    if (ioctl(m_fd[stream], FIONREAD, &count) != 0)
        return -1;
    return count;
}

ssize_t CommandChild::Read(Stream stream, char* buffer, size_t size)
{
    if (m_fd[stream] < 0) {
        errno = EBADF;
        return -1;
    }
    ssize_t n;
    do
        n = read(m_fd[stream], buffer, size);
    while (n < 0 && errno == EINTR);
    return n;
}

void CommandChild::Close(Stream stream)
{
    if (m_fd[stream] >= 0) {
        close(m_fd[stream]);
        m_fd[stream] = -1;
    }
}

}  // namespace port
