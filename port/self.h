#pragma once
// Facts about this process: its id, its user, its current directory, its environment.
#include <string>

namespace port {

int CurrentProcessId();
// Moves in a child made by fork, and only there: what a process keeps for
// itself (an open lock file, a fact read once) is read again when it changed.
// Costs no system call, unlike a look at the process id.
unsigned ForkGeneration();
// The login name of the process's user; empty when it cannot be found.
std::string UserName();
// The current directory; empty when it cannot be read.
std::string CurrentDirectory();
// The real location of the running program, every link resolved; empty when
// it cannot be read.
std::string ProgramPath();
// An environment variable; `found` tells an empty value from a missing one.
std::string GetEnv(const char* name, bool* found = nullptr);

}  // namespace port
