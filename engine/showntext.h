#pragma once
// Record bytes in a line for the terminal (a message, the trace): a control
// byte could move the cursor, clear the screen or retitle the window, so each
// one shows as a blank. Hex displays keep the true codes.
#include <cstddef>
#include <string>
#include <string_view>

// Below 32, and 127.
inline bool IsControlByte(char c)
{
    const unsigned char byte = static_cast<unsigned char>(c);
    return byte < 32 || byte == 127;
}

inline char ShownByte(char c)
{
    return IsControlByte(c) ? ' ' : c;
}

// The first `limit` bytes, each control byte (NUL included) a blank.
std::string ShownBytes(std::string_view bytes, size_t limit = std::string_view::npos);

// The record's first 50 bytes as message 2072 shows them.
inline std::string RecordHead(std::string_view record)
{
    return ShownBytes(record, 50);
}
