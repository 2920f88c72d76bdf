#pragma once
// The "RXPIPE" command environment: every command a program addresses to it.
#include <string>
#include <string_view>

#include "Pipe/rexxapi.h"

namespace host {

// A command split into its word and operand text: white space skipped, the
// word, the white space after it skipped, the rest to the end (trailing white
// space kept).
struct ParsedCommand {
    std::string word;
    std::string operand;
};
ParsedCommand ParseCommand(std::string_view command);

// The mode of a command word (compared without regard to case): 0 PIPE,
// 1 PEEKTO, 2 READTO, 3 OUTPUT; -1 for any other word, also an empty one.
int CommandMode(std::string_view word);

}  // namespace host

// The subcommand handler registered as "RXPIPE"; the return code goes back as
// the result string (RC).
APIRET APIENTRY RxPipeHandler(PRXSTRING command, PUSHORT flags, PRXSTRING result);
