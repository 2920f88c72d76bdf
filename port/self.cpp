#include "port/self.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace port {

int CurrentProcessId()
{
    return static_cast<int>(getpid());
}

std::string UserName()
{
    std::vector<char> buffer(16384);
    passwd entry;
    passwd* result = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr &&
        result->pw_name != nullptr)
        return result->pw_name;
    const char* name = std::getenv("USER");
    return name != nullptr ? name : "";
}

std::string CurrentDirectory()
{
    std::vector<char> buffer(4096);
    for (;;) {
        if (getcwd(buffer.data(), buffer.size()) != nullptr)
            return buffer.data();
        if (errno != ERANGE)
            return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

std::string GetEnv(const char* name, bool* found)
{
    const char* value = std::getenv(name);
    if (found != nullptr)
        *found = value != nullptr;
    return value != nullptr ? value : "";
}

}  // namespace port
