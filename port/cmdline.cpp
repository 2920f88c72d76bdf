#include "port/cmdline.h"

namespace port {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string> SplitCommandLine(const std::string& text)
{
    // The run-time reads the line as a C string.
    const std::string line = text.substr(0, text.find('\0'));
    std::vector<std::string> words;
    size_t p = 0;
    const size_t end = line.size();

    while (p < end && IsBlank(line[p]))
        ++p;
    if (p == end)
        return words;

    // The program name: a legal file name, so quotes only group.
    std::string word;
    bool quoted = false;
    while (p < end && (quoted || !IsBlank(line[p]))) {
        if (line[p] == '"')
            quoted = !quoted;
        else
            word += line[p];
        ++p;
    }
    words.push_back(word);

    for (;;) {
        while (p < end && IsBlank(line[p]))
            ++p;
        if (p == end)
            break;
        word.clear();
        quoted = false;
        for (;;) {
            size_t slashes = 0;
            while (p < end && line[p] == '\\') {
                ++p;
                ++slashes;
            }
            bool copy = true;
            if (p < end && line[p] == '"') {
                if (slashes % 2 == 0) {
                    if (quoted && p + 1 < end && line[p + 1] == '"') {
                        ++p;  // "" inside a quoted part: one literal quote
                    } else {
                        copy = false;
                        quoted = !quoted;
                    }
                }
                slashes /= 2;
            }
            word.append(slashes, '\\');
            if (p == end || (!quoted && IsBlank(line[p])))
                break;
            if (copy)
                word += line[p];
            ++p;
        }
        words.push_back(word);
    }
    return words;
}

}  // namespace port
