#pragma once
// Text-mode reading of a file that is read as bytes: a line feed ends its
// line, as in a POSIX text file; carriage returns are dropped, every other
// byte (NUL included) is an ordinary byte of its line. After the last line
// feed, the rest is one more line only when it is not empty: "a\nb\n" and
// "a\nb" are "a" and "b", "\n\n" is two empty lines, "" is none.
//
// ForwardLines takes the blocks in file order; ReverseLines takes them from
// the end of the file towards its start and gives the same lines in the
// opposite order, each line as soon as the line feed in front of it is seen.
// Each calls emit(const std::string&) -> bool per line; false stops it (the
// rest of that block is dropped) and the call returns false.
//
// With a limit set, a line that grows past it is emitted as soon as it does,
// cut one byte past the limit (for the reader to refuse), and the call
// returns false: a line is never held longer than that.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>

namespace port {

namespace textlines {

// The first `c` in [begin, end), or `end`.
inline const char* Find(const char* begin, const char* end, char c)
{
    const void* at = std::memchr(begin, c, static_cast<size_t>(end - begin));
    return at != nullptr ? static_cast<const char*>(at) : end;
}

// The last `c` in [begin, end), or nullptr.
inline const char* FindLast(const char* begin, const char* end, char c)
{
    return static_cast<const char*>(memrchr(begin, c, static_cast<size_t>(end - begin)));
}

// Appends [begin, end) without its carriage returns, up to `room` bytes in
// `out`; `cr` is its first carriage return (or `end`).
inline void AppendText(std::string& out, const char* begin, const char* end, const char* cr, size_t room)
{
    if (cr == end) {
        out.append(begin, std::min(static_cast<size_t>(end - begin), room - out.size()));
        return;
    }
    while (begin < end && out.size() < room) {
        size_t n = static_cast<size_t>(cr - begin);
        if (n > room - out.size())
            n = room - out.size();
        out.append(begin, n);
        if (cr == end)
            break;
        begin = cr + 1;
        cr = Find(begin, end, '\r');
    }
}

// The most a line holds: one byte past the longest line, which is enough
// to refuse it.
inline size_t Room(size_t longest)
{
    return longest == static_cast<size_t>(-1) ? longest : longest + 1;
}

// Room for `more` bytes in `line`, never past `room`. A line that grows
// long goes straight to the whole room: growing it by doubling would copy
// it, holding it twice for a moment.
inline void Reserve(std::string& line, size_t more, size_t room)
{
    constexpr size_t kGrowStep = 64 * 1024;
    size_t need = line.size() + more;
    if (need > room)
        need = room;
    if (need <= line.capacity())
        return;
    if (room != static_cast<size_t>(-1) && need > std::max(kGrowStep, room / 8))
        need = room;
    line.reserve(need);
}

}  // namespace textlines

class ForwardLines {
public:
    template <class Emit>
    bool Feed(const char* data, size_t size, Emit&& emit)
    {
        const char* p = data;
        const char* const end = data + size;
        // Carriage returns are looked for once a block, and again only past
        // the one found: a file without them costs no second search a line.
        const char* cr = textlines::Find(p, end, '\r');
        while (p < end) {
            const char* const stop = textlines::Find(p, end, '\n');
            if (cr < p)
                cr = textlines::Find(p, end, '\r');
            // A line whole in the block is one append; one that goes on
            // into the next block is given its room.
            if (stop == end || !line_.empty())
                textlines::Reserve(line_, static_cast<size_t>(stop - p), room_);
            textlines::AppendText(line_, p, stop, std::min(cr, stop), room_);
            if (line_.size() > limit_) {
                emit(static_cast<const std::string&>(line_));
                Reset();
                return false;
            }
            if (stop == end)
                break;
            bool taken = emit(static_cast<const std::string&>(line_));
            line_.clear();
            if (!taken)
                return false;
            p = stop + 1;
        }
        return true;
    }

    // At the end of the file: the text after the last line feed, when any.
    template <class Emit>
    bool Finish(Emit&& emit)
    {
        bool taken = line_.empty() || emit(static_cast<const std::string&>(line_));
        line_.clear();
        return taken;
    }

    // Forgets a file left unfinished.
    void Reset() { line_.clear(); }

    void SetLimit(size_t longest)
    {
        limit_ = longest;
        room_ = textlines::Room(longest);
    }

private:
    std::string line_;
    size_t limit_ = static_cast<size_t>(-1);
    size_t room_ = static_cast<size_t>(-1);
};

class ReverseLines {
public:
    // `data` is the block just before everything fed so far.
    template <class Emit>
    bool Feed(const char* data, size_t size, Emit&& emit)
    {
        const char* end = data + size;
        // The block's last carriage return, looked for again once passed.
        const char* cr = textlines::FindLast(data, end, '\r');
        while (end > data) {
            const char* lf = textlines::FindLast(data, end, '\n');
            const char* begin = lf != nullptr ? lf + 1 : data;
            if (cr != nullptr && cr >= end)
                cr = textlines::FindLast(data, end, '\r');
            if (lf != nullptr && line_.empty() && static_cast<size_t>(end - begin) <= limit_) {
                // A line whole in this block is one append, in file order.
                const char* first = cr != nullptr && cr >= begin ? textlines::Find(begin, end, '\r') : end;
                textlines::AppendText(line_, begin, end, first, room_);
            } else {
                AddPiece(begin, end);
                if (line_.size() > limit_) {
                    TakeLine();
                    emit(static_cast<const std::string&>(line_));
                    Reset();
                    return false;
                }
                if (lf == nullptr)
                    break;
                TakeLine();
            }
            if (!EndLine(emit))
                return false;
            end = lf;
        }
        return true;
    }

    // At the start of the file: the first line, which is a line when a line
    // feed ended it or when it is not empty.
    template <class Emit>
    bool Finish(Emit&& emit)
    {
        TakeLine();
        bool taken = (inLast_ && line_.empty()) || emit(static_cast<const std::string&>(line_));
        Reset();
        return taken;
    }

    void SetLimit(size_t longest)
    {
        limit_ = longest;
        room_ = textlines::Room(longest);
    }

    // Forgets a file left unfinished.
    void Reset()
    {
        line_.clear();
        inLast_ = true;
    }

private:
    // Adds [begin, end), the piece of the current line in front of what it
    // holds; the line is built back to front and turned round once whole,
    // so it is held once, whatever the number of blocks it spans.
    void AddPiece(const char* begin, const char* end)
    {
        textlines::Reserve(line_, static_cast<size_t>(end - begin), room_);
        for (const char* p = end; p > begin && line_.size() < room_;) {
            if (*--p != '\r')
                line_ += *p;
        }
    }

    // The line feed in front of the current line, now in file order: the
    // line is whole. The text after the file's last line feed is a line
    // only when not empty.
    template <class Emit>
    bool EndLine(Emit& emit)
    {
        bool last = std::exchange(inLast_, false);
        bool taken = (last && line_.empty()) || emit(static_cast<const std::string&>(line_));
        line_.clear();
        return taken;
    }

    // The current line, in file order.
    void TakeLine() { std::reverse(line_.begin(), line_.end()); }

    std::string line_;  // the current line, back to front until TakeLine
    size_t limit_ = static_cast<size_t>(-1);
    size_t room_ = static_cast<size_t>(-1);
    bool inLast_ = true;  // still in the text after the last line feed
};

}  // namespace port
