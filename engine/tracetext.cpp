#include "engine/tracetext.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "engine/asciicase.h"
#include "engine/showntext.h"
#include "port/text.h"

namespace tracetext {

namespace {

// The ruler over the characters: a "+" over every fifth, a "|" over every
// tenth, each character taking two columns.
std::string Ruler(size_t length)
{
    std::string ruler = "| - - - + - - - - |";
    for (size_t tens = length / 10; tens > 0; --tens)
        ruler += " - - - - + - - - - |";
    ruler.resize(2 * length < ruler.size() ? 2 * length : ruler.size());
    return ruler;
}

std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    size_t at = 0;
    for (;;) {
        at = line.find_first_not_of(" \t", at);
        if (at == std::string::npos)
            return words;
        size_t end = line.find_first_of(" \t", at);
        words.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            return words;
        at = end;
    }
}

bool IsOneOf(const std::string& word, std::initializer_list<const char*> spellings)
{
    std::string upper = word;
    MakeUpperAscii(upper);
    for (const char* spelling : spellings)
        if (upper == spelling)
            return true;
    return false;
}

}  // namespace

const char* KindWord(int kind)
{
    switch (kind) {
    case 0:
        return "Peek";
    case 1:
        return "Read";
    default:
        return "Write";
    }
}

std::string StreamName(int stream)
{
    switch (stream) {
    case -1:
        return "STDIN";
    case -2:
        return "STDOUT";
    case -3:
        return "STDERR";
    default:
        return port::Format("%d", stream);
    }
}

std::string Header(int sequence, const std::string& pipeId, int stage, const std::string& type)
{
    return port::Format("%.10d Pipe:(%s),Stage:(%d),Type:(%s)", sequence, pipeId.c_str(), stage, type.c_str());
}

std::string Request(int kind, long record, int stream, const std::string& text)
{
    std::string line = port::Format("%s Record: %ld, Stream: %s, Length: %ld bytes.\nData: >", KindWord(kind), record,
                                    StreamName(stream).c_str(), static_cast<long>(text.size()));
    if (text.empty())
        return line + "(null)<\n";
    // The data stop at the first NUL byte; the length and the ruler do not.
    const size_t shown = std::min(text.find('\0'), text.size());
    std::string characters = "       ";
    std::string hex = "       ";
    for (size_t i = 0; i < shown; ++i) {
        line += ShownByte(text[i]);
        characters += ShownByte(text[i]);
        characters += ' ';
        hex += port::Format("%.2X", static_cast<unsigned char>(text[i]));
    }
    line += "<\n      >" + Ruler(text.size()) + "\n" + characters + "\n" + hex + "\n";
    return line;
}

std::string Help(const std::string& specification)
{
    return "Ductora v2.0, tracing source: " + specification +
           "\n\nUsage:\n\n"
           "  <enter>       - run the next input/output record request.\n"
           "  End           - stop tracing and quiesce the pipeline.\n"
           "  HeLP          - display this help list.\n"
           "  Off           - stop tracing and allow the pipeline to run to completion.\n"
           "  SouRCe        - display the source pipeline.\n"
           "  Run <count|*> - run <count> number or all of the next input/output record requests.\n";
}

std::string CountRangeText()
{
    return port::Format("A count in the range: 1 to %d, expected.", INT_MAX);
}

SCommand ParseCommand(const std::string& line)
{
    SCommand command;
    const std::vector<std::string> words = Words(line);
    if (words.empty())
        return command;
    const std::string& word = words[0];
    if (IsOneOf(word, {"R", "RUN"})) {
        if (words.size() == 1)
            return command;
        command.kind = SCommand::INVALID;
        if (words.size() > 2)
            return command;
        if (words[1] == "*") {
            command.kind = SCommand::RUN;
            command.count = -1;
            return command;
        }
        const char* text = words[1].c_str();
        char* end = nullptr;
        errno = 0;
        const long long n = std::strtoll(text, &end, 10);
        if (end == text || *end != '\0' || errno == ERANGE || n < 1 || n > INT_MAX) {
            command.countInvalid = true;
            return command;
        }
        command.kind = SCommand::RUN;
        command.count = static_cast<int>(n);
        return command;
    }
    if (IsOneOf(word, {"E", "END"}))
        command.kind = SCommand::END;
    else if (IsOneOf(word, {"H", "HLP", "HELP"}))
        command.kind = SCommand::HELP;
    else if (IsOneOf(word, {"O", "OFF"}))
        command.kind = SCommand::OFF;
    else if (IsOneOf(word, {"S", "SRC", "SOURCE"}))
        command.kind = SCommand::SOURCE;
    else
        command.kind = SCommand::INVALID;
    // No command but Run takes an argument.
    if (words.size() > 1)
        command.kind = SCommand::INVALID;
    return command;
}

}  // namespace tracetext
