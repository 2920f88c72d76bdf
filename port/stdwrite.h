#pragma once
// Writing a line to standard output or standard error for a reader that must
// see it before the writer goes on.
#include <string_view>

namespace port {

// Writes the bytes and a line feed to standard output (`toError` false) or
// standard error, flushed. False when the stream refused them.
bool WriteStandardLine(bool toError, std::string_view text);

// When that stream is a pipe, waits until its reader has taken every byte:
// it looks at the bytes left, sleeping between looks (0 ms at first; after
// every 50th look the sleep grows to twice itself plus 2 ms, up to 1022 ms).
// Ends as soon as the pipe is empty, has no reader any more, or cannot be
// examined. On a fiber it parks only that fiber.
void WaitUntilStandardDrained(bool toError);

}  // namespace port
