#pragma once
// Copies a running command's standard output and error into records until
// the command has ended and its pipes are drained, or the run stops. One
// stage copies both pipes: it waits in port::PollFds on both and on the
// command's end, parking only its own fiber, and reads only what is there,
// so a command that fills one pipe while the other is copied never waits on
// the stage for long.
#include <functional>
#include <string>

#include "port/childio.h"

struct SOutputCopy {
    // Hands one record to the stage's output 0 (standard output) or 1.
    std::function<bool(int output, const std::string& record)> write;
    // Whether that output is still connected.
    std::function<bool(int output)> connected;
    std::function<bool()> stopping;
    size_t longest = 0;  // the longest record
};

struct SCopyResult {
    bool stopped = false;  // the run stops: the copy ended at once
    // A pipe was closed while the command could still write to it, because
    // the records' reader had gone.
    bool closedEarly = false;
};

// Closes both pipes before it returns. The command may still run afterwards
// (it closed its outputs, or their readers went).
SCopyResult CopyOutputs(port::CommandChild& child, const SOutputCopy& copy);
