#include "port/stdwrite.h"

#include <unistd.h>

#include <cstdio>

#include "port/stdstream.h"

namespace port {

bool WriteStandardLine(bool toError, std::string_view text)
{
    std::FILE* stream = toError ? stderr : stdout;
    bool ok = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    ok = std::fputc('\n', stream) != EOF && ok;
    return std::fflush(stream) == 0 && ok;
}

void WaitUntilStandardDrained(bool toError)
{
    WaitUntilDrained(toError ? STDERR_FILENO : STDOUT_FILENO);
}

}  // namespace port
