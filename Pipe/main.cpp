// The host program: runs one REXX program with the "RXPIPE" command
// environment and turns its outcome into the exit code.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Pipe/conditionreport.h"
#include "Pipe/hostargs.h"
#include "Pipe/programfile.h"
#include "Pipe/rexxbridge.h"
#include "Pipe/wholenumber.h"
#include "engine/applmessage.h"
#include "port/childend.h"
#include "port/console.h"
#include "port/holder.h"
#include "port/interrupt.h"
#include "port/objdir.h"
#include "port/text.h"

namespace {

constexpr int kConditionExit = -1;
constexpr long kHalted = -4;  // the interpreter's result for a program ended by HALT

void WriteVersion()
{
    RXSTRING text{0, nullptr};
    ReginaVersion(&text);
    if (text.strptr != nullptr) {
        std::fwrite(text.strptr, 1, text.strlength, stdout);
        RexxFreeMemory(text.strptr);
    }
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// An error of the command line: standard output belongs to programs only.
void WriteUsage(const char* self)
{
    std::fprintf(stderr, "\nSyntax %s -v \nor     %s ProgramName [parameter_1....parameter_n]\n", self, self);
    std::fflush(stderr);
}

// Unknown routines are error 43, never commands given to the shell.
void KeepRoutinesOffTheShell()
{
    const char* options = std::getenv("REGINA_OPTIONS");
    std::string value = options != nullptr ? options : "";
    if (value.find("NOEXT_COMMANDS_AS_FUNCS") != std::string::npos)
        return;
    if (!value.empty())
        value += ' ';
    value += "NOEXT_COMMANDS_AS_FUNCS";
    setenv("REGINA_OPTIONS", value.c_str(), 1);
}

void ReportCondition(CApplMessage& writer, const host::ConditionReport& report,
                     const std::vector<std::string>& traceback)
{
    // Beside the other messages: the program's standard output carries only
    // what the program writes.
    std::string lines = "\n";
    for (const auto& line : traceback)
        lines += line + "\n";
    std::fwrite(lines.data(), 1, lines.size(), stderr);
    std::fflush(stderr);
    writer.IssueText(host::FormatConditionReport(report));
}

// The exit code the program's outcome gives.
int Outcome(CApplMessage& writer, const host::ProgramOutcome& outcome, const std::string& program)
{
    host::ConditionReport report;
    std::vector<std::string> traceback;
    if (host::RexxBridge::Instance().TakeCondition(outcome, program, report, traceback)) {
        ReportCondition(writer, report, traceback);
        // Ended by the halt of an interrupt it did not trap: as shell tools do.
        const int signal = port::InterruptSignal();
        if (signal != 0 && (outcome.startResult == kHalted || outcome.haltUnseen))
            return 128 + signal;
        return kConditionExit;
    }
    if (!outcome.hasResult)
        return 0;
    int32_t number = 0;
    if (host::ToWholeNumber32(outcome.result, number))
        return number;
    std::string line = outcome.result + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    return 0;
}

bool ParentWaits()
{
    int pid = static_cast<int>(getpid());
    return port::Marker::Exists(port::Format("NESTFLOW-SUBCALL-%.5d", pid)) ||
           port::Marker::Exists(port::Format("SPAWNFLOW-SUBCALL-%.5d", pid));
}

void ErrorPause(CApplMessage& writer)
{
    port::Console& console = port::ProcessConsole();
    // After an interrupt the user asked to stop: no pause.
    if (!console.HasTerminal() || ParentWaits() || port::WasInterrupted())
        return;
    writer.IssueText("Error exit - press enter!");
    console.PauseForKey(nullptr);
}

int Run(CApplMessage& writer, const host::HostArguments& args)
{
    std::string path;
    if (!host::ResolveProgram(args.program, path)) {
        host::ConditionReport report{"SYNTAX", args.program, 0, 3,
                                     "Failure during initialization: program was not found"};
        ReportCondition(writer, report, {});
        return kConditionExit;
    }
    KeepRoutinesOffTheShell();
    unsigned long registered = host::RexxBridge::Instance().RegisterThread();
    if (registered != 0) {
        writer.IssueText(port::Format("PIPE: Error: the REXX interpreter cannot be started: registration failed with %lu",
                                      registered));
        return 255;
    }
    std::string argument = args.argument;
    RXSTRING arg{argument.size(), argument.data()};
    host::ProgramOutcome outcome =
        host::RexxBridge::Instance().RunProgram(path, argument.empty() ? 0 : 1, argument.empty() ? nullptr : &arg,
                                                RXCOMMAND);
    if (outcome.startResult > 0) {
        writer.IssueText(port::Format("PIPE: Error: the REXX interpreter cannot be started: it answered %ld",
                                      outcome.startResult));
        return 255;
    }
    return Outcome(writer, outcome, path);
}

}  // namespace

int main(int argc, char** argv)
{
    signal(SIGPIPE, SIG_IGN);
    // Before any thread: an interrupt stops the run and halts the program.
    host::RexxBridge::InstallHaltSignal();
    port::InstallInterrupts();
    port::SetHaltRequest([] { host::RexxBridge::Instance().HaltFromOutside(); });
    // The objects of processes that ended, however they ended, go now.
    port::SweepObjectDirectory();
    CApplMessage writer(false, false, nullptr);
    host::HostArguments args = host::ParseHostArguments(argc, argv);
    if (args.version) {
        WriteVersion();
        return 0;
    }
    if (args.program.empty()) {
        WriteUsage(argv[0]);
        return 255;
    }
    int code = Run(writer, args);
    // A command a stopped run no longer waited for would outlive us.
    port::EndAwaitedChildren();
    if (code != 0)
        ErrorPause(writer);
    // A status keeps 8 bits: anything outside 0-255 leaves as 255, so that 0
    // and 12 are seen only for a true 0 or 12.
    return code >= 0 && code <= 255 ? code : 255;
}
