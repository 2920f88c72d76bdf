#include "Pipe/hostargs.h"

#include <cstring>

namespace host {

HostArguments ParseHostArguments(int argc, const char* const* argv)
{
    HostArguments parsed;
    bool haveProgram = false;
    int words = 0;
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        if (word[0] == '-' || std::strcmp(word, "/v") == 0 || std::strcmp(word, "/V") == 0) {
            if (word[1] == 'v' || word[1] == 'V')
                parsed.version = true;
            continue;
        }
        if (!haveProgram) {
            parsed.program = word;
            haveProgram = true;
            continue;
        }
        if (words++ > 0)
            parsed.argument += ' ';
        parsed.argument += word;
    }
    return parsed;
}

}  // namespace host
