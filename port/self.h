#pragma once
// Facts about this process: its id, its user, its current directory, its environment.
#include <string>

namespace port {

int CurrentProcessId();
// The login name of the process's user; empty when it cannot be found.
std::string UserName();
// The current directory; empty when it cannot be read.
std::string CurrentDirectory();
// An environment variable; `found` tells an empty value from a missing one.
std::string GetEnv(const char* name, bool* found = nullptr);

}  // namespace port
