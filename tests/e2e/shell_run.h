#pragma once
// Runs pipe from /bin/sh, for tests whose standard streams must be what a
// shell line makes them: a file, a FIFO held open, a pipe into another
// program.
#include <string>

#include "tests/harness/pipe_runner.h"

namespace shellrun {

// A program that runs one PIPE command and says its return code, also when
// the command failed.
inline std::string Program(const std::string& spec)
{
    return "signal on halt\naddress RXPIPE 'PIPE " + spec + "'\nsay 'rc' rc\nexit 0\nhalt:\nsay 'rc' rc\nexit 0\n";
}

// Saves `program` as prog.rexx with the default settings and runs
// `shellLine` in the sandbox; it names the pipe it runs (Pipe()).
inline ductest::RunResult RunShell(ductest::Sandbox& box, const std::string& program, const std::string& shellLine)
{
    box.WriteFile("prog.rexx", program);
    box.WriteFile("ductora.reg", ductest::DefaultRegistry());
    return box.RunTool({"/bin/sh", "-c", shellLine});
}

inline std::string Pipe()
{
    return ductest::InstalledPipe();
}

}  // namespace shellrun
