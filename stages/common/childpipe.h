#pragma once
// The command line of a child pipe (nestflow, spawnflow): the pipe program,
// then the very program file the stage checked, then the program's
// arguments. The child is given the checked file by its full path, so it
// never takes a namesake (prog, prog.rexx) for it.
#include <string>
#include <vector>

struct SChildPipe {
    std::string line;               // as messages show it
    std::vector<std::string> argv;  // as the child is started
};

// `arguments` are split into words as a command line's arguments are.
SChildPipe ChildPipeCommand(const std::string& pipe, const std::string& program, const std::string& arguments);
