#pragma once
// The console: the process's controlling terminal, reached through /dev/tty so
// that redirected standard streams do not matter. Without a controlling
// terminal, console output goes to standard error and console input reads as
// end of file. Every wait for input can be ended by a Waker (the stop step).
#include <cstddef>
#include <string>
#include <string_view>

namespace port {

class Waker;

// The console's identity: the controlling terminal's device number, shared by
// every process on that terminal; 0 when there is none (or it cannot be read).
unsigned ConsoleIdentity();
// The terminal number (field 7) of a /proc/<pid>/stat text. The fields are
// counted from the last ')', as the command name may hold blanks and
// parentheses. False when the text has no such field.
bool ParseStatTerminal(std::string_view stat, unsigned& terminal);

enum class ConsoleStatus {
    Data,         // input was read
    EndOfFile,    // end of file typed, or no terminal
    Error,        // a read or terminal call failed; see the error number
    Interrupted,  // the waker was signalled; nothing was taken from the terminal
    HungUp,       // the terminal hung up: nobody is left to type, which is no end of input
};

struct ConsoleChunk {
    ConsoleStatus status = ConsoleStatus::EndOfFile;
    std::string text;      // the chunk without its line feed
    bool endsLine = false; // the chunk ended its line (its line feed was dropped)
    int error = 0;         // errno for Error
};

struct ConsoleLine {
    ConsoleStatus status = ConsoleStatus::EndOfFile;
    std::string text;        // the line without its line feed, at most kLineKeep characters
    bool truncated = false;  // characters beyond kLineKeep were read and dropped
    int error = 0;
};

class Console {
public:
    static constexpr std::size_t kChunkSize = 127;
    static constexpr std::size_t kLineKeep = 999;

    // Opens /dev/tty; without a controlling terminal the console has none.
    Console();
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    bool HasTerminal() const { return m_fd >= 0; }
    // Why /dev/tty could not be opened (ENXIO: no controlling terminal); 0 when open.
    int OpenError() const { return m_openError; }

    // Writes the whole text to the terminal (standard error without one).
    // False with errno set when a write fails.
    bool Write(std::string_view text) const;

    // One canonical-mode read of at most kChunkSize bytes: a line up to its end,
    // or the next kChunkSize characters of a longer line. An empty line is an
    // empty chunk that ends its line. `waker` may be null (no interruption).
    ConsoleChunk ReadChunk(const Waker* waker) const;

    // One whole line; characters beyond kLineKeep are read and dropped. Text
    // typed before an end of file is returned as a line.
    ConsoleLine ReadLine(const Waker* waker) const;

    // Waits for one key press, not echoed and without Enter, then restores the
    // terminal's modes (also when interrupted). Without a terminal it returns
    // EndOfFile at once. Error leaves the reason in errno.
    ConsoleStatus PauseForKey(const Waker* waker) const;

private:
    struct ReadResult {
        ConsoleStatus status;
        std::size_t count;
        int error;
    };
    ReadResult ReadSome(char* buffer, std::size_t size, const Waker* waker) const;

    int m_fd = -1;
    int m_openError = 0;
};

// The console of this process, opened on first use and kept to the end.
Console& ProcessConsole();

}  // namespace port
