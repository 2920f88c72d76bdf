#pragma once
// The texts of the interactive trace: the display of one request, the help,
// and the commands typed at the prompt.
#include <string>

namespace tracetext {

// "Peek", "Read" or "Write".
const char* KindWord(int kind);
// The stream's number, or STDIN, STDOUT and STDERR for -1, -2 and -3.
std::string StreamName(int stream);
// The writer's name for one request: the sequence, pipeline, stage and type.
std::string Header(int sequence, const std::string& pipeId, int stage, const std::string& type);
// The request and its record: the data with a ruler, each character and
// its two hexadecimal digits under it.
std::string Request(int kind, long record, int stream, const std::string& text);
// The banner with the specification, and the prompt's commands.
std::string Help(const std::string& specification);
// The second insert of message 1033 for a Run count that is no count.
std::string CountRangeText();

// One line typed at the prompt.
struct SCommand {
    enum Kind { GO_ON, RUN, END, HELP, OFF, SOURCE, INVALID };
    Kind kind = GO_ON;
    int count = 0;             // RUN: 1 to 2147483647, or -1 for every request
    bool countInvalid = false; // INVALID: the count was not one
};
SCommand ParseCommand(const std::string& line);

}  // namespace tracetext
