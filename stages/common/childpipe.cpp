#include "stages/common/childpipe.h"

#include "port/cmdline.h"

SChildPipe ChildPipeCommand(const std::string& pipe, const std::string& program, const std::string& arguments)
{
    SChildPipe command;
    command.line = "\"" + pipe + "\" \"" + program + "\" " + arguments;
    // The file names go as they are, whatever characters they hold; only
    // the arguments are a command line's words.
    command.argv = port::SplitCommandLine("- " + arguments);
    command.argv[0] = pipe;
    command.argv.insert(command.argv.begin() + 1, program);
    return command;
}
