#include "stages/shell/outputcopy.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "port/carrierwait.h"
#include "stages/common/linecutter.h"

namespace {

using Stream = port::CommandChild::Stream;
constexpr Stream kStreams[2] = {port::CommandChild::Output, port::CommandChild::Error};
constexpr size_t kBlock = 65535;

// Reads one block of what is waiting now: the count read, 0 for nothing, -1
// at end of file or on a failure of the pipe.
long ReadWaiting(port::CommandChild& child, Stream stream, char* buffer)
{
    const long waiting = child.Waiting(stream);
    if (waiting < 0)
        return -1;
    // Nothing shown waiting: the read tells end of file from an empty pipe.
    const size_t want = waiting == 0 ? kBlock : std::min<size_t>(static_cast<size_t>(waiting), kBlock);
    const ssize_t got = child.Read(stream, buffer, want);
    if (got > 0)
        return got;
    if (got < 0 && errno == EAGAIN)
        return 0;
    return -1;
}

// Cuts what is waiting once more, when the command has ended: a process it
// left behind may write on without end, so this reads no further.
void DrainOnce(port::CommandChild& child, Stream stream, CLineCutter& cutter, char* buffer)
{
    for (long left = child.Waiting(stream); left > 0;) {
        const ssize_t got = child.Read(stream, buffer, std::min<size_t>(static_cast<size_t>(left), kBlock));
        if (got <= 0 || !cutter.Cut(buffer, static_cast<size_t>(got)))
            break;
        left -= got;
    }
}

}  // namespace

SCopyResult CopyOutputs(port::CommandChild& child, const SOutputCopy& copy)
{
    SCopyResult result;
    CLineCutter cutters[2] = {
        CLineCutter([&copy](const std::string& r) { return copy.write(0, r); }, copy.longest),
        CLineCutter([&copy](const std::string& r) { return copy.write(1, r); }, copy.longest),
    };
    std::string buffer(kBlock, '\0');

    for (;;) {
        bool open = false;
        bool copied = false;
        for (int n = 0; n < 2; ++n) {
            const Stream stream = kStreams[n];
            if (!child.IsOpen(stream))
                continue;
            if (!copy.connected(n)) {
                // Nobody reads these records any more: the command learns it
                // at its next write.
                child.Close(stream);
                result.closedEarly = true;
                continue;
            }
            const long got = ReadWaiting(child, stream, buffer.data());
            if (got < 0) {
                // Every writer has closed it: the last line is complete.
                cutters[n].Finish();
                child.Close(stream);
                continue;
            }
            open = true;
            if (got > 0) {
                copied = true;
                cutters[n].Cut(buffer.data(), static_cast<size_t>(got));
                if (copy.stopping()) {
                    result.stopped = true;
                    child.Close(port::CommandChild::Output);
                    child.Close(port::CommandChild::Error);
                    return result;
                }
            }
        }
        if (!open)
            return result;
        if (copied)
            continue;
        // An ended command is done with, even while a process it left behind
        // still holds a pipe open.
        if (child.HasEnded())
            break;
        pollfd fds[3];
        size_t count = 0;
        fds[count++] = {child.Process().PidFd(), POLLIN, 0};
        for (Stream stream : kStreams)
            if (child.IsOpen(stream))
                fds[count++] = {child.Descriptor(stream), POLLIN, 0};
        if (port::PollFds(fds, count, -1) < 0 && errno != EINTR) {
            // ECANCELED: the run stops. Anything else: no wait is possible.
            result.stopped = errno == ECANCELED;
            break;
        }
    }

    for (int n = 0; n < 2 && !result.stopped; ++n) {
        const Stream stream = kStreams[n];
        if (!child.IsOpen(stream))
            continue;
        DrainOnce(child, stream, cutters[n], buffer.data());
        cutters[n].Finish();
    }
    child.Close(port::CommandChild::Output);
    child.Close(port::CommandChild::Error);
    return result;
}
