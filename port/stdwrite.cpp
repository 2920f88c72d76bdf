#include "port/stdwrite.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "port/carrierwait.h"

namespace port {

bool WriteStandardLine(bool toError, std::string_view text)
{
    std::FILE* stream = toError ? stderr : stdout;
    bool ok = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    ok = std::fputc('\n', stream) != EOF && ok;
    return std::fflush(stream) == 0 && ok;
}

void WaitUntilStandardDrained(bool toError)
{
    const int fd = toError ? STDERR_FILENO : STDOUT_FILENO;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode))
        return;
    int sleepMs = 0;
    for (int looks = 1;; ++looks) {
        int waiting = 0;
        if (ioctl(fd, FIONREAD, &waiting) != 0 || waiting <= 0)
            return;
        // A pipe whose reader has gone keeps its bytes for ever.
        pollfd p{fd, 0, 0};
        if (poll(&p, 1, 0) < 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
            return;
        if (!SleepFor(std::chrono::milliseconds(sleepMs)))
            return;
        if (looks % 50 == 0 && sleepMs < 1022)
            sleepMs = sleepMs * 2 + 2;
    }
}

}  // namespace port
