#pragma once
// Programs for a child pipe that a Nestflow stage runs.
#include <string>
#include <vector>

namespace nestedrun {

// A child program that runs the PIPE commands in turn and ends with the
// return code of the last (a failed one included).
inline std::string Child(const std::vector<std::string>& specs)
{
    std::string program = "signal on halt\n";
    for (const std::string& spec : specs)
        program += "address RXPIPE 'PIPE " + spec + "'\n";
    return program + "exit rc\nhalt:\nexit rc\n";
}

}  // namespace nestedrun
