#pragma once
// The held child between fork and exec: what it is given, built by the starter
// before the fork, and what it does. Only the starter of a child uses this.
#include <sys/types.h>

#include <string>
#include <vector>

namespace port {

struct ProcessOptions;

// Steps the held child reports back when one fails.
enum ChildStep : int { kStepSetsid = 1, kStepDup, kStepExec };
const char* ChildStepName(int step);

// What the child writes to the report pipe when a step fails.
struct ChildReport {
    int error;
    int step;
};

// Everything the held child needs, built before the fork: between fork and exec
// the child makes only async-signal-safe calls, so it must not allocate.
struct ChildPlan {
    std::vector<std::string> storage;  // the strings the pointers below point into
    std::vector<char*> argv;
    std::vector<const char*> candidates;  // paths to try, in order
    std::vector<char*> shellArgv;         // "/bin/sh" <candidate> argv[1..]: a script without #!
    std::vector<std::string> envStorage;  // the child's environment, when the options change it
    std::vector<char*> envp;              // empty: the starter's own
    bool shellFallback = false;
    int source[3] = {-1, -1, -1};  // descriptor for 0, 1, 2; -1 keeps the inherited one
    bool newSession = false;
    // Ends with the parent (PR_SET_PDEATHSIG) and keeps the starter's nice
    // value, since it is forked on another thread than the starter's.
    bool endWithParent = false;
    pid_t parent = 0;
    bool keepNice = false;
    int nice = 0;
    int goFd = -1;      // one byte here lets the child exec; end of file makes it quit
    int reportFd = -1;  // close-on-exec: end of file for the starter means the exec worked
    int maxFd = 1024;   // for closing without close_range
};

// Fills argv, the paths to try (along PATH when asked), the environment and
// the descriptor limit.
void BuildChildPlan(const ProcessOptions& options, ChildPlan& plan);

// Runs in the forked child: sets it up, waits for the go, execs; never returns.
[[noreturn]] void RunHeldChild(ChildPlan& plan);

}  // namespace port
