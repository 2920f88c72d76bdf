#pragma once
// The command line of pipe.
#include <string>

namespace host {

struct HostArguments {
    bool version = false;   // a -v, -V, /v or /V switch stands anywhere
    std::string program;    // the first word that is not a switch; empty when none
    std::string argument;   // the later words joined by single blanks
};

// A switch is a word beginning with "-", or exactly "/v" or "/V" (any other
// word beginning with "/" is a path). Switches other than v are ignored.
HostArguments ParseHostArguments(int argc, const char* const* argv);

}  // namespace host
