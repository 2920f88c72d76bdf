#pragma once
// The process's standard streams as the in and out stages and the OUTPUT
// sub-command use them: what stands behind a descriptor, a read of what
// standard input holds now, a line written and flushed, whether a write may
// wait, and the wait until a pipe's reader has taken everything written to
// it. Every wait is a carrier wait. And the back-off of the stages that poll.
#include <cstddef>
#include <string_view>

namespace port {

enum class StreamKind {
    Pipe,      // a pipe or FIFO
    File,      // a regular file
    Terminal,  // a terminal
    Other,     // a socket, a device such as /dev/null
    Closed     // not open
};
StreamKind StandardStreamKind(int fd);

enum class ReadStatus { Data, Timeout, EndOfFile, Error, Interrupted };

// Waits at most `timeoutMs` (negative: no limit) until `fd` has bytes or
// its end, then reads what is there, at most `size` bytes; `got` receives
// the count. A carrier interrupt ends the wait (Interrupted).
ReadStatus ReadAvailable(int fd, char* buffer, size_t size, int timeoutMs, size_t* got);

// Writes the bytes and a line feed to standard output (`toError` false) or
// standard error, flushed. False when the stream refused them.
bool WriteStandardLine(bool toError, std::string_view text);

// Whether a write of `size` bytes to `fd` can wait for its reader (a pipe
// without room for them, a socket): such a write belongs on a helper thread
// (RunBlocking). Files, terminals and devices take it at once.
bool WriteMayWait(int fd, size_t size);

// When `fd` is a pipe, waits until its reader has read every byte written
// to it: polls for unread bytes with a back-off that starts at once and
// grows to about a second, and ends as soon as the pipe is empty, cannot be
// examined, has no reader left, or the carrier is interrupted.
void WaitUntilDrained(int fd);

// The poll delays of that back-off: 0 ms for the first 49 empty polls, then
// after every 50th twice the delay plus 2 ms while it is below 1022 ms.
class PollBackoff {
public:
    // The delay after one more poll that found nothing.
    int NextDelayMs();
    void Reset()
    {
        m_polls = 0;
        m_delayMs = 0;
    }

private:
    unsigned long long m_polls = 0;
    int m_delayMs = 0;
};

}  // namespace port
