#include "port/priority.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

namespace port {
namespace {

constexpr int kNice[] = {-15, -10, -5, 0, 10, 19};

// The other threads that exist now; threads created later inherit from their
// creator, so the command thread's value reaches every later worker anyway.
void ApplyToOtherThreads(int nice)
{
    DIR* dir = opendir("/proc/self/task");
    if (!dir)
        return;
    const long self = syscall(SYS_gettid);
    while (struct dirent* entry = readdir(dir)) {
        char* end = nullptr;
        long tid = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || tid <= 0 || tid == self)
            continue;
        setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);  // a refusal is not reported
    }
    closedir(dir);
}

}  // namespace

int NiceForPriority(int priority)
{
    if (priority < 1 || priority > 6)
        return 0;
    return kNice[priority - 1];
}

bool ApplyPriority(int priority)
{
    if (priority == 0)
        return true;
    if (priority < 1 || priority > 6)
        return false;
    const int nice = NiceForPriority(priority);
    if (setpriority(PRIO_PROCESS, 0, nice) != 0)
        return false;
    ApplyToOtherThreads(nice);
    return true;
}

int CurrentNice()
{
    // Asking about the calling thread cannot fail, so -1 is a nice value here.
    return getpriority(PRIO_PROCESS, 0);
}

}  // namespace port
