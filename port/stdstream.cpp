#include "port/stdstream.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "port/carrierwait.h"

namespace port {

StreamKind StandardStreamKind(int fd)
{
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return StreamKind::Closed;
    if (S_ISFIFO(st.st_mode))
        return StreamKind::Pipe;
    if (S_ISREG(st.st_mode))
        return StreamKind::File;
    if (isatty(fd))
        return StreamKind::Terminal;
    return StreamKind::Other;
}

namespace {

// Bytes written to a pipe and not read yet; -1 when it cannot be told.
long UnreadBytes(int fd)
{
    int count = 0;
    if (ioctl(fd, FIONREAD, &count) != 0)
        return -1;
    return count;
}

}  // namespace

ReadStatus ReadAvailable(int fd, char* buffer, size_t size, int timeoutMs, size_t* got)
{
    *got = 0;
    pollfd entry{fd, POLLIN, 0};
    const int ready = PollFds(&entry, 1, timeoutMs);
    if (ready < 0)
        return errno == ECANCELED ? ReadStatus::Interrupted : ReadStatus::Error;
    if (ready == 0)
        return ReadStatus::Timeout;
    if ((entry.revents & POLLNVAL) != 0)
        return ReadStatus::Error;
    size_t want = size;
    if (StandardStreamKind(fd) == StreamKind::Pipe) {
        // Only what the pipe holds, so that the read never waits; nothing
        // left with the writer gone is the end.
        const long waiting = UnreadBytes(fd);
        if (waiting == 0)
            return (entry.revents & (POLLHUP | POLLERR)) != 0 ? ReadStatus::EndOfFile : ReadStatus::Timeout;
        if (waiting > 0 && static_cast<size_t>(waiting) < want)
            want = static_cast<size_t>(waiting);
    }
    for (;;) {
        const ssize_t n = read(fd, buffer, want);
        if (n > 0) {
            *got = static_cast<size_t>(n);
            return ReadStatus::Data;
        }
        if (n == 0)
            return ReadStatus::EndOfFile;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN ? ReadStatus::Timeout : ReadStatus::Error;
    }
}

bool WriteMayWait(int fd, size_t size)
{
    switch (StandardStreamKind(fd)) {
    case StreamKind::File:
    case StreamKind::Terminal:
    case StreamKind::Closed:
        return false;
    case StreamKind::Pipe: {
        const long unread = UnreadBytes(fd);
        const int capacity = fcntl(fd, F_GETPIPE_SZ);
        return unread < 0 || capacity < 0 || static_cast<unsigned long>(unread) + size > static_cast<unsigned long>(capacity);
    }
    case StreamKind::Other: {
        struct stat st {};
        return fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode);
    }
    }
    return true;
}

void WaitUntilDrained(int fd)
{
    if (StandardStreamKind(fd) != StreamKind::Pipe)
        return;
    PollBackoff backoff;
    for (;;) {
        const long unread = UnreadBytes(fd);
        if (unread <= 0)
            return;
        // No events asked for: only the loss of the reader ends it early.
        pollfd entry{fd, 0, 0};
        const int ready = PollFds(&entry, 1, backoff.NextDelayMs());
        if (ready != 0)
            return;
    }
}

bool WriteStandardLine(bool toError, std::string_view text)
{
    std::FILE* stream = toError ? stderr : stdout;
    bool ok = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    ok = std::fputc('\n', stream) != EOF && ok;
    return std::fflush(stream) == 0 && ok;
}

int PollBackoff::NextDelayMs()
{
    ++m_polls;
    if (m_polls % 50 == 0 && m_delayMs < 1022)
        m_delayMs = m_delayMs * 2 + 2;
    return m_delayMs;
}

}  // namespace port
