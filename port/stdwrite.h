#pragma once
// Writing a line to standard output or standard error for a reader that must
// see it before the writer goes on.
#include <string_view>

namespace port {

// Writes the bytes and a line feed to standard output (`toError` false) or
// standard error, flushed. False when the stream refused them.
bool WriteStandardLine(bool toError, std::string_view text);

// When that stream is a pipe, waits until its reader has taken every byte
// (WaitUntilDrained of port/stdstream.h). On a fiber it parks only that fiber.
void WaitUntilStandardDrained(bool toError);

}  // namespace port
