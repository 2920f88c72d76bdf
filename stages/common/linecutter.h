#pragma once
// Cuts the bytes of a stream (a child's output, standard input) into
// records: a line feed ends a record, carriage returns are dropped, every
// other byte (NUL too) is kept.
#include <cstddef>
#include <functional>
#include <string>

class CLineCutter {
public:
    // `write` hands one record on and says whether it was taken; `longest`
    // is the longest record the run allows.
    CLineCutter(std::function<bool(const std::string&)> write, size_t longest)
        : m_write(std::move(write)), m_longest(longest)
    {
    }

    // Cuts one block; an unfinished line waits for the next block. False once
    // a record was refused: the rest of the block is not cut.
    bool Cut(const char* data, size_t size);
    // Writes an unfinished line, when there is one, as the last record.
    bool Finish();

private:
    std::function<bool(const std::string&)> m_write;
    size_t m_longest;
    std::string m_line;
};
