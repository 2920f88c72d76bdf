#include "port/console.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>

#include "port/carrierwait.h"
#include "port/self.h"
#include "port/waker.h"

namespace port {

namespace {

// The stat text of this process; empty when it cannot be read.
std::string ReadSelfStat()
{
    int fd = open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::string();
    std::string text;
    char buffer[1024];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            text.clear();
        break;
    }
    close(fd);
    return text;
}

bool WaitWritable(int fd)
{
    pollfd entry{fd, POLLOUT, 0};
    for (;;) {
        int ready = PollFds(&entry, 1, -1);
        // A line is written also while the run stops: then the wait blocks.
        if (ready < 0 && errno == ECANCELED)
            ready = poll(&entry, 1, -1);
        if (ready > 0 && (entry.revents & POLLNVAL) != 0) {
            errno = EBADF;
            return false;
        }
        // A hang-up or error shows in the next write's errno.
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

// The terminal has hung up; a look that never waits.
bool IsHungUp(int fd)
{
    pollfd entry{fd, POLLIN, 0};
    return poll(&entry, 1, 0) > 0 && (entry.revents & POLLHUP) != 0;
}

}  // namespace

bool ParseStatTerminal(std::string_view stat, unsigned& terminal)
{
    std::size_t close = stat.rfind(')');
    if (close == std::string_view::npos)
        return false;
    std::string_view rest = stat.substr(close + 1);
    // After the name: state, parent, process group, session, terminal.
    std::string_view field;
    for (int index = 3; index <= 7; ++index) {
        std::size_t start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos)
            return false;
        rest.remove_prefix(start);
        std::size_t end = rest.find(' ');
        field = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    }
    // The kernel prints the device number as a signed int.
    long long value = 0;
    auto [last, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc() || last != field.data() + field.size() || value < INT_MIN ||
        value > static_cast<long long>(UINT_MAX))
        return false;
    terminal = static_cast<unsigned>(static_cast<std::uint32_t>(value));
    return true;
}

unsigned ConsoleIdentity()
{
    // Read once per process: every line written asks for it. A forked child
    // (which may have left the terminal) reads its own.
    static std::atomic<long> readBy{-1};
    static std::atomic<unsigned> identity{0};
    const long self = ForkGeneration();
    if (readBy.load(std::memory_order_acquire) == self)
        return identity.load(std::memory_order_relaxed);
    unsigned terminal = 0;
    if (!ParseStatTerminal(ReadSelfStat(), terminal))
        terminal = 0;
    identity.store(terminal, std::memory_order_relaxed);
    readBy.store(self, std::memory_order_release);
    return terminal;
}

Console::Console()
{
    // Our own open file description, so O_NONBLOCK touches no other user of the
    // terminal; reads wait in poll, where the waker can end them.
    m_fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (m_fd < 0)
        m_openError = errno;
}

Console::~Console()
{
    if (m_fd >= 0)
        close(m_fd);
}

bool Console::Write(std::string_view text) const
{
    int fd = m_fd >= 0 ? m_fd : STDERR_FILENO;
    while (!text.empty()) {
        ssize_t done = write(fd, text.data(), text.size());
        if (done > 0) {
            text.remove_prefix(static_cast<std::size_t>(done));
            continue;
        }
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0 && errno == EAGAIN) {
            if (!WaitWritable(fd))
                return false;
            continue;
        }
        if (done == 0)
            errno = EIO;
        return false;
    }
    return true;
}

Console::ReadResult Console::ReadSome(char* buffer, std::size_t size, const Waker* waker) const
{
    if (m_fd < 0)
        return {ConsoleStatus::EndOfFile, 0, 0};
    pollfd entries[2] = {{m_fd, POLLIN, 0}, {waker != nullptr ? waker->Fd() : -1, POLLIN, 0}};
    for (;;) {
        // A stop wins over input that is waiting as well.
        if (waker != nullptr && waker->IsSignalled())
            return {ConsoleStatus::Interrupted, 0, 0};
        // Parks only the calling fiber; the run's other stages go on.
        int ready = PollFds(entries, waker != nullptr ? 2 : 1, -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            if (errno == ECANCELED)
                return {ConsoleStatus::Interrupted, 0, 0};
            return {ConsoleStatus::Error, 0, errno};
        }
        if ((entries[1].revents & POLLIN) != 0)
            return {ConsoleStatus::Interrupted, 0, 0};
        if ((entries[0].revents & POLLNVAL) != 0)
            return {ConsoleStatus::Error, 0, EBADF};
        if ((entries[0].revents & POLLHUP) != 0)
            return {ConsoleStatus::HungUp, 0, 0};
        if (entries[0].revents == 0)
            continue;
        ssize_t got = read(m_fd, buffer, size);
        if (got > 0)
            return {ConsoleStatus::Data, static_cast<std::size_t>(got), 0};
        // A hang-up between the wait and the read reads as end of file too.
        if (got == 0)
            return {IsHungUp(m_fd) ? ConsoleStatus::HungUp : ConsoleStatus::EndOfFile, 0, 0};
        if (errno == EIO)
            return {ConsoleStatus::HungUp, 0, 0};
        // EAGAIN: another reader of the terminal took the input first.
        if (errno == EINTR || errno == EAGAIN)
            continue;
        return {ConsoleStatus::Error, 0, errno};
    }
}

ConsoleChunk Console::ReadChunk(const Waker* waker) const
{
    char buffer[kChunkSize];
    ReadResult result = ReadSome(buffer, sizeof buffer, waker);
    ConsoleChunk chunk;
    chunk.status = result.status;
    chunk.error = result.error;
    if (result.status != ConsoleStatus::Data)
        return chunk;
    std::size_t count = result.count;
    if (buffer[count - 1] == '\n') {
        chunk.endsLine = true;
        --count;
    }
    chunk.text.assign(buffer, count);
    return chunk;
}

ConsoleLine Console::ReadLine(const Waker* waker) const
{
    ConsoleLine line;
    bool any = false;
    char buffer[1024];
    for (;;) {
        ReadResult result = ReadSome(buffer, sizeof buffer, waker);
        if (result.status == ConsoleStatus::EndOfFile && any) {
            line.status = ConsoleStatus::Data;
            return line;
        }
        if (result.status != ConsoleStatus::Data) {
            line.status = result.status;
            line.error = result.error;
            line.text.clear();
            line.truncated = false;
            return line;
        }
        any = true;
        std::size_t count = result.count;
        bool ends = buffer[count - 1] == '\n';
        if (ends)
            --count;
        std::size_t room = kLineKeep - line.text.size();
        if (count > room)
            line.truncated = true;
        line.text.append(buffer, count < room ? count : room);
        if (ends) {
            line.status = ConsoleStatus::Data;
            return line;
        }
    }
}

ConsoleStatus Console::PauseForKey(const Waker* waker) const
{
    if (m_fd < 0)
        return ConsoleStatus::EndOfFile;
    termios saved;
    if (tcgetattr(m_fd, &saved) != 0)
        return ConsoleStatus::Error;
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(m_fd, TCSANOW, &raw) != 0)
        return ConsoleStatus::Error;
    // One key may send several bytes (an arrow key); take all that came with it.
    char buffer[32];
    ReadResult result = ReadSome(buffer, sizeof buffer, waker);
    while (tcsetattr(m_fd, TCSANOW, &saved) != 0 && errno == EINTR) {
    }
    if (result.status == ConsoleStatus::Error)
        errno = result.error;
    return result.status;
}

Console& ProcessConsole()
{
    // Never destroyed: messages may still be written while the process ends.
    static Console* console = new Console();
    return *console;
}

}  // namespace port
