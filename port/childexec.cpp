#include "port/childexec.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "port/process.h"

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

extern char** environ;

namespace port {
namespace {

bool HasSlash(const std::string& s) { return s.find('/') != std::string::npos; }

[[noreturn]] void ChildFail(const ChildPlan& plan, int step)
{
    ChildReport report{errno, step};
    ssize_t n;
    do
        n = write(plan.reportFd, &report, sizeof report);
    while (n < 0 && errno == EINTR);
    _exit(127);
}

}  // namespace

const char* ChildStepName(int step)
{
    switch (step) {
    case kStepSetsid: return "setsid";
    case kStepDup: return "dup2";
    case kStepExec: return "exec";
    }
    return "child";
}

void BuildChildPlan(const ProcessOptions& options, ChildPlan& plan)
{
    plan.storage = options.argv;
    const std::string& program = options.argv[0];
    // storage holds the arguments, the paths to try, then "/bin/sh"; the
    // pointers are taken only once it is complete.
    std::vector<std::string> paths;
    if (options.searchPath && !HasSlash(program)) {
        plan.shellFallback = true;
        const char* env = getenv("PATH");
        std::string list = env ? env : "/bin:/usr/bin";
        size_t start = 0;
        for (;;) {
            size_t colon = list.find(':', start);
            std::string dir = list.substr(start, colon == std::string::npos ? std::string::npos
                                                                           : colon - start);
            // An empty element is the current directory.
            paths.push_back((dir.empty() ? std::string(".") : dir) + "/" + program);
            if (colon == std::string::npos)
                break;
            start = colon + 1;
        }
    } else {
        paths.push_back(program);
    }
    size_t argc = plan.storage.size();
    plan.storage.insert(plan.storage.end(), paths.begin(), paths.end());
    plan.storage.push_back("/bin/sh");
    for (size_t i = 0; i < argc; ++i)
        plan.argv.push_back(plan.storage[i].data());
    plan.argv.push_back(nullptr);
    for (size_t i = argc; i < argc + paths.size(); ++i)
        plan.candidates.push_back(plan.storage[i].c_str());
    plan.shellArgv.push_back(plan.storage.back().data());
    plan.shellArgv.push_back(nullptr);  // the candidate, set in the child
    for (size_t i = 1; i < argc; ++i)
        plan.shellArgv.push_back(plan.storage[i].data());
    plan.shellArgv.push_back(nullptr);
    if (!options.environment.empty()) {
        auto named = [](const std::string& entry, const char* other) {
            size_t n = entry.find('=');
            return std::strncmp(entry.c_str(), other, n) == 0 && other[n] == '=';
        };
        for (char** e = environ; *e != nullptr; ++e) {
            bool replaced = false;
            for (const std::string& entry : options.environment)
                replaced = replaced || named(entry, *e);
            if (!replaced)
                plan.envStorage.emplace_back(*e);
        }
        plan.envStorage.insert(plan.envStorage.end(), options.environment.begin(), options.environment.end());
        for (std::string& entry : plan.envStorage)
            plan.envp.push_back(entry.data());
        plan.envp.push_back(nullptr);
    }
    plan.endWithParent = options.endWithParent;
    if (plan.endWithParent) {
        plan.parent = getpid();
        errno = 0;
        plan.nice = getpriority(PRIO_PROCESS, 0);  // the calling thread's
        plan.keepNice = errno == 0;
    }
    long open = sysconf(_SC_OPEN_MAX);
    if (open > 0 && open < INT_MAX)
        plan.maxFd = static_cast<int>(open);
}

// Async-signal-safe calls only.
[[noreturn]] void RunHeldChild(ChildPlan& plan)
{
    // Default dispositions: the starter's handlers and ignored signals are not
    // the child's. Signals stay blocked (as forked) until just before exec.
    struct sigaction dfl;
    memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int s = 1; s < NSIG; ++s)
        sigaction(s, &dfl, nullptr);  // SIGKILL, SIGSTOP and the reserved ones refuse: fine

    if (plan.endWithParent) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent died before the signal was set: nothing would send it.
        if (getppid() != plan.parent)
            _exit(127);
        if (plan.keepNice)
            setpriority(PRIO_PROCESS, 0, plan.nice);  // a refusal leaves the starter thread's
    }

    if (plan.newSession && setsid() < 0)
        ChildFail(plan, kStepSetsid);

    // Move every source above 2 first, so one redirection never overwrites the
    // source of another (a caller may hand over 0, 1 or 2 themselves).
    int lifted[3] = {-1, -1, -1};
    for (int i = 0; i < 3; ++i)
        if (plan.source[i] >= 0 && (lifted[i] = fcntl(plan.source[i], F_DUPFD_CLOEXEC, 3)) < 0)
            ChildFail(plan, kStepDup);
    for (int i = 0; i < 3; ++i)
        if (lifted[i] >= 0 && dup2(lifted[i], i) < 0)
            ChildFail(plan, kStepDup);

    // Nothing but 0, 1 and 2 survives the exec, whatever the starter left open.
    if (syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        for (int fd = 3; fd < plan.maxFd; ++fd)
            fcntl(fd, F_SETFD, FD_CLOEXEC);
    }

    char go = 0;
    ssize_t n;
    do
        n = read(plan.goFd, &go, 1);
    while (n < 0 && errno == EINTR);
    if (n != 1)
        _exit(127);  // the starter gave up on this child: never run the program

    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);

    char** env = plan.envp.empty() ? environ : plan.envp.data();
    // Search as execvp does: go on past missing entries, remember a refusal.
    bool refused = false;
    for (const char* path : plan.candidates) {
        execve(path, plan.argv.data(), env);
        int error = errno;
        if (error == ENOEXEC && plan.shellFallback) {
            plan.shellArgv[1] = const_cast<char*>(path);
            execve(plan.shellArgv[0], plan.shellArgv.data(), env);
            errno = error;
            ChildFail(plan, kStepExec);
        }
        if (error == EACCES) {
            refused = true;
            continue;
        }
        if (error == ENOENT || error == ENOTDIR || error == ESTALE || error == ENODEV ||
            error == ETIMEDOUT)
            continue;
        errno = error;
        ChildFail(plan, kStepExec);
    }
    errno = refused ? EACCES : ENOENT;
    ChildFail(plan, kStepExec);
}

}  // namespace port
