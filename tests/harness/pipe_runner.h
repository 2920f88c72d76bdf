#pragma once
// Runs the installed pipe on a REXX program text, the way a user would, in a
// temporary folder with its own settings file and object directory.
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ductest {

struct RunResult {
    int exitCode = -1;       // the process's exit code; -1 when it died by a signal
    int signal = 0;          // the signal that ended it, or 0
    bool timedOut = false;   // killed at the time limit
    long peakKb = 0;         // the most memory the process had resident, in KiB
    long waits = 0;          // the times its threads gave up the CPU to wait (voluntary switches)
    std::string out;         // standard output
    std::string err;         // standard error (the console, without a terminal)
};

// The settings file every test gets unless it brings its own.
std::string DefaultRegistry(const std::string& root = DUCTORA_TEST_ROOT);

// One step of a terminal conversation: wait until the screen shows `expect`
// (after the previous step's match), then type `send`. With `whenRaw`, also
// wait until the program has switched echo off (a single-key read), so that
// the keys do not race its terminal set-up.
struct PtyStep {
    std::string expect;
    std::string send;
    bool whenRaw = false;
    bool hangUp = false;  // then close the terminal (a hang-up) instead of typing
};

class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    const std::string& Dir() const { return m_dir; }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

    // Writes a file into the sandbox (a fixture, a program, a settings file).
    void WriteFile(const std::string& name, const std::string& text, unsigned mode = 0644) const;
    std::string ReadFile(const std::string& name) const;
    bool Exists(const std::string& name) const;

    // The settings text used by the next runs.
    void SetRegistry(const std::string& text) { m_registry = text; }
    // A variable of the runs, over the sandbox's own DUCTORA_REGISTRY and
    // XDG_RUNTIME_DIR too; UnsetEnv leaves it out of their environment.
    void SetEnv(const std::string& name, const std::string& value);
    void UnsetEnv(const std::string& name);
    void SetTimeout(std::chrono::milliseconds limit) { m_timeout = limit; }
    // Another install root for discovery tests (a copy or a folder of links).
    void SetPipe(const std::string& path) { m_pipe = path; }

    // Runs `pipe` with the program text saved as prog.rexx, with no controlling
    // terminal and standard input from `input`.
    RunResult Run(const std::string& program, const std::vector<std::string>& args = {},
                  const std::string& input = std::string());
    // Runs `pipe` with a raw argument list (no program file written).
    RunResult RunArgs(const std::vector<std::string>& args, const std::string& input = std::string());
    // Runs under a pseudo-terminal, following `steps`; `out` holds everything the
    // terminal showed (standard output and error both reach it).
    RunResult RunPty(const std::string& program, const std::vector<PtyStep>& steps,
                     const std::vector<std::string>& args = {});
    RunResult RunPtyArgs(const std::vector<std::string>& args, const std::vector<PtyStep>& steps);
    // Runs another program (argv[0] a path) in the sandbox folder, with the
    // sandbox's environment and time limit.
    RunResult RunTool(const std::vector<std::string>& argv, const std::string& input = std::string());

private:
    std::vector<std::string> Environment() const;
    std::vector<std::string> Argv(const std::vector<std::string>& args) const;

    std::string m_dir;
    std::string m_registry;
    std::string m_pipe;
    std::vector<std::pair<std::string, std::string>> m_env;
    std::vector<std::string> m_unset;
    std::chrono::milliseconds m_timeout{std::chrono::seconds(30)};
};

// One PIPE command run by a small program that reports its return code, also
// when the command failed (a failed command raises HALT).
struct PipeRun {
    long long rc = -1;  // the command's return code as the program saw it
    RunResult result;
};
PipeRun RunPipe(Sandbox& box, const std::string& spec, const std::string& input = std::string());

// The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text);
bool Has(const std::string& text, const std::string& part);
// What a terminal showed, without its carriage returns (it shows a line
// feed as CR LF).
std::string Screen(const std::string& text);
// Looks at `done` every few milliseconds until it is true (then true) or
// `limit` has passed (then false).
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

// Installed paths of the test root.
std::string TestRoot();
std::string InstalledPipe();

}  // namespace ductest
