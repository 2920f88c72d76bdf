#include "port/self.h"

#include <pthread.h>
#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace port {

namespace {
std::atomic<unsigned> g_forkGeneration{0};
// Registered before main: every fork after it moves the child's count.
const int g_forkHook = pthread_atfork(nullptr, nullptr, [] { g_forkGeneration.fetch_add(1); });
}  // namespace

unsigned ForkGeneration()
{
    return g_forkGeneration.load(std::memory_order_relaxed);
}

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

std::string ProgramPath()
{
    std::vector<char> buffer(4096);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return std::string();
        if (static_cast<size_t>(n) < buffer.size())
            return std::string(buffer.data(), static_cast<size_t>(n));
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
