#pragma once
// Splits a command line into words as a Windows child's run-time splits its
// own, so a child started with a command line sees the words it would there.
#include <cstddef>
#include <string>
#include <vector>

namespace port {

// The longest command line a child is given; a longer one is refused.
constexpr size_t kMaxCommandLine = 32766;

// The first word (the program name) ends at a blank or tab outside double
// quotes; its quotes are removed and backslashes are plain characters.
// Every later word follows the argument rules:
// - blanks and tabs outside double quotes separate words;
// - a double quote starts or ends a quoted part and is removed;
// - 2n backslashes before a double quote give n backslashes, and the quote
//   starts or ends a quoted part; 2n+1 give n backslashes and a literal quote;
// - backslashes not before a double quote are plain characters;
// - inside a quoted part, "" gives one literal quote and the part goes on.
// The line ends at its end or at a NUL byte. An empty or blank line gives no words.
std::vector<std::string> SplitCommandLine(const std::string& line);

}  // namespace port
