#pragma once
// Programs for a child pipe that a Nestflow stage runs, and a parent whose
// PIPE command holds a Nestflow stage that runs child.rex.
#include <string>
#include <vector>

#include "tests/harness/pipe_runner.h"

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

inline ductest::PipeRun RunNested(ductest::Sandbox& box, const std::string& parentSpec, const std::string& child)
{
    box.WriteFile("child.rex", child);
    return ductest::RunPipe(box, parentSpec);
}

}  // namespace nestedrun
