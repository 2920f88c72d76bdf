#pragma once
// Child processes. A child is started held before its exec, so the starter can
// create every object named with the child's pid before the child can look for
// them; the starter keeps a pidfd to see the child's end without reaping it.
// Only the starter reaps its child: no wait for any child, no SIGCHLD handler.
#include <sys/types.h>

#include <chrono>
#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace port {

// Where one standard stream of a child comes from.
struct StdStream {
    enum Kind { Inherit, Null, Descriptor };
    Kind kind = Inherit;
    int fd = -1;  // Descriptor: a descriptor of the starter, which stays the starter's

    static StdStream FromParent() { return {Inherit, -1}; }
    static StdStream DevNull() { return {Null, -1}; }
    static StdStream Fd(int descriptor) { return {Descriptor, descriptor}; }
};

struct ProcessOptions {
    std::vector<std::string> argv;  // argv[0] names the program
    bool searchPath = false;        // look argv[0] up along PATH when it holds no '/'
    StdStream input, output, error;
    // A session of its own: no controlling terminal, standard input /dev/null.
    bool newSession = false;
    // Standard output and error /dev/null, whatever output and error say.
    bool quiet = false;
    // "NAME=value" entries the child gets over the environment it inherits.
    std::vector<std::string> environment;
    // A child the run waits for: it ends with this process, also when the
    // process dies without a chance to clean up (see childend.h).
    bool endWithParent = false;
};

// Why a start failed: the errno and the step that failed
// ("fork", "exec", "dup2", "setsid", "prepare", ...).
struct StartError {
    int error = 0;
    std::string step;
};

// Exit codes returned by Reap: 0-255 for a normal exit, minus the signal number
// for a death by a signal (so a killed child is never taken for a success, also
// when exit codes are compared unsigned).
constexpr int ExitCodeForSignal(int signal) { return -signal; }
constexpr int kNoExitCode = INT_MIN;  // Reap without a started child

class ChildProcess {
public:
    // Called in the starter with the child's pid while the child is held;
    // false (or an exception) kills and reaps the child before it can exec.
    using Prepare = std::function<bool(pid_t pid)>;

    ChildProcess() = default;
    // A child still unreaped is reaped in the background once it ends, so a
    // child that nobody waits for never stays a zombie.
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts the child, runs prepare (may be empty), then lets it exec. True
    // when the program runs; false with `error` filled, and then no child is left.
    bool Start(const ProcessOptions& options, const Prepare& prepare, StartError& error);

    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }
    // Readable (POLLIN) once the child has ended; -1 without a child. It stays
    // open after Reap, until the object is dropped or started again, so other
    // threads that still wait on it see the end and never a reused number.
    int PidFd() const { return m_pidfd; }

    // These wait for the end but leave the child to Reap.
    bool HasEnded() const;
    bool WaitFor(std::chrono::milliseconds limit) const;  // true when it ended in time

    // Waits without limit for the end, collects the child and returns its exit
    // code (see above); later calls return the same code.
    int Reap();
    // The same for a stage: the wait parks only the calling fiber. When the
    // run stops first, `onStop` (if any) runs once and the child is still
    // awaited, on a helper thread.
    int AwaitAndReap(const std::function<void()>& onStop = nullptr);
    bool Reaped() const { return m_reaped; }

    // Sends a signal while the child is unreaped (the pidfd names exactly this
    // child, never a reused pid). False with errno set otherwise.
    bool Signal(int signal) const;

private:
    void Release();
    void Unlist();  // off the list of children the process waits for

    pid_t m_pid = -1;
    int m_pidfd = -1;
    bool m_reaped = false;
    bool m_awaited = false;  // listed among the children the process waits for
    int m_exitCode = kNoExitCode;
};

}  // namespace port
