#include "port/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "port/carrierwait.h"
#include "port/childend.h"
#include "port/childtie.h"
#include "port/childexec.h"

namespace port {
namespace {

int OpenCloexecNull()
{
    int fd;
    do
        fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// A helper descriptor must not sit on 0, 1 or 2, where the child's standard
// streams go (they may be closed in the starter).
int LiftAboveStandard(int fd)
{
    if (fd < 0 || fd > 2)
        return fd;
    int lifted = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    int saved = errno;
    close(fd);
    errno = saved;
    return lifted;
}

void CloseIf(int& fd)
{
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

bool Fail(StartError& error, int code, const char* step)
{
    error.error = code;
    error.step = step;
    return false;
}

// Collects one child of ours; EINTR is retried.
int WaitPid(pid_t pid, int& status, int flags)
{
    int r;
    do
        r = waitpid(pid, &status, flags);
    while (r < 0 && errno == EINTR);
    return r;
}

int MapStatus(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return ExitCodeForSignal(WTERMSIG(status));
    return kNoExitCode;
}

int PidfdOpen(pid_t pid)
{
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

int PidfdSendSignal(int pidfd, int signal)
{
    return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

// Kills a held child and collects it.
void KillAndReap(pid_t pid, int pidfd)
{
    if (pidfd >= 0)
        PidfdSendSignal(pidfd, SIGKILL);
    else
        kill(pid, SIGKILL);
    int status;
    WaitPid(pid, status, 0);
}

// Serialises forks of this process so a child never holds another start's
// report or go descriptor past our fork (that would delay the other's result).
std::mutex& ForkMutex()
{
    static std::mutex* m = new std::mutex;  // never destroyed: safe at exit
    return *m;
}

}  // namespace

ChildProcess::~ChildProcess() { Release(); }

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : m_pid(other.m_pid), m_pidfd(other.m_pidfd), m_reaped(other.m_reaped),
      m_awaited(other.m_awaited), m_exitCode(other.m_exitCode)
{
    other.m_pid = -1;
    other.m_pidfd = -1;
    other.m_reaped = false;
    other.m_awaited = false;
    other.m_exitCode = kNoExitCode;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept
{
    if (this != &other) {
        Release();
        m_pid = other.m_pid;
        m_pidfd = other.m_pidfd;
        m_reaped = other.m_reaped;
        m_awaited = other.m_awaited;
        m_exitCode = other.m_exitCode;
        other.m_pid = -1;
        other.m_pidfd = -1;
        other.m_reaped = false;
        other.m_awaited = false;
        other.m_exitCode = kNoExitCode;
    }
    return *this;
}

void ChildProcess::Release()
{
    if (m_pid > 0 && !m_reaped) {
        int status;
        // Still running: the process's watcher collects it when it ends (or,
        // with no watcher to be had, it stays a zombie until we exit).
        if (WaitPid(m_pid, status, WNOHANG) == 0 && m_pidfd >= 0) {
            std::vector<Marker> none;
            WatchUntilEnd(*this, none);
        }
    }
    Unlist();
    if (m_pidfd >= 0)
        close(m_pidfd);
    m_pid = -1;
    m_pidfd = -1;
    m_reaped = false;
    m_exitCode = kNoExitCode;
}

void ChildProcess::Unlist()
{
    if (m_awaited)
        DropAwaitedChild(m_pidfd);
    m_awaited = false;
}

bool ChildProcess::Start(const ProcessOptions& options, const Prepare& prepare, StartError& error)
{
    error = StartError{};
    if (m_pid > 0 && !m_reaped)
        return Fail(error, EBUSY, "start");
    Release();
    if (options.argv.empty() || options.argv[0].empty())
        return Fail(error, EINVAL, "argv");

    ChildPlan plan;
    BuildChildPlan(options, plan);

    StdStream streams[3] = {options.newSession ? StdStream::DevNull() : options.input,
                            options.quiet ? StdStream::DevNull() : options.output,
                            options.quiet ? StdStream::DevNull() : options.error};
    int devNull = -1;
    for (int i = 0; i < 3; ++i) {
        if (streams[i].kind == StdStream::Null && devNull < 0) {
            devNull = LiftAboveStandard(OpenCloexecNull());
            if (devNull < 0)
                return Fail(error, errno, "open /dev/null");
        }
        if (streams[i].kind == StdStream::Descriptor && streams[i].fd < 0) {
            CloseIf(devNull);
            return Fail(error, EBADF, "redirect");
        }
        plan.source[i] = streams[i].kind == StdStream::Null         ? devNull
                         : streams[i].kind == StdStream::Descriptor ? streams[i].fd
                                                                    : -1;
    }
    plan.newSession = options.newSession;

    // The go channel is a socket pair so that a go for a child that has died
    // already is an EPIPE error, not a SIGPIPE.
    int go[2] = {-1, -1};
    int report[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, go) != 0) {
        int e = errno;
        CloseIf(devNull);
        return Fail(error, e, "socketpair");
    }
    if (pipe2(report, O_CLOEXEC) != 0) {
        int e = errno;
        CloseIf(devNull);
        CloseIf(go[0]);
        CloseIf(go[1]);
        return Fail(error, e, "pipe2");
    }
    for (int* fd : {&go[0], &go[1], &report[0], &report[1]})
        *fd = LiftAboveStandard(*fd);
    if (go[0] < 0 || go[1] < 0 || report[0] < 0 || report[1] < 0) {
        int e = errno;
        for (int* fd : {&devNull, &go[0], &go[1], &report[0], &report[1]})
            CloseIf(*fd);
        return Fail(error, e, "fcntl");
    }
    plan.goFd = go[0];
    plan.reportFd = report[1];

    auto forkHeld = [&]() -> pid_t {
        // All signals blocked across the fork: no handler of ours runs in the child.
        sigset_t all, old;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &old);
        pid_t forked;
        {
            std::lock_guard<std::mutex> lock(ForkMutex());
            forked = fork();
            if (forked == 0) {
                close(go[1]);
                close(report[0]);
                RunHeldChild(plan);
            }
            int saved = errno;
            CloseIf(go[0]);
            CloseIf(report[1]);
            errno = saved;
        }
        int saved = errno;
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        errno = saved;
        return forked;
    };
    // A child that ends with us is forked where its parent-death signal
    // follows the process, not a thread that may end before it.
    pid_t pid = options.endWithParent ? ForkOnStarterThread(forkHeld) : forkHeld();
    int forkError = errno;
    CloseIf(devNull);
    if (pid < 0) {
        CloseIf(go[1]);
        CloseIf(report[0]);
        return Fail(error, forkError, "fork");
    }

    int pidfd = PidfdOpen(pid);
    if (pidfd < 0) {
        int e = errno;
        CloseIf(go[1]);
        CloseIf(report[0]);
        KillAndReap(pid, -1);
        return Fail(error, e, "pidfd_open");
    }

    bool prepared = true;
    try {
        if (prepare)
            prepared = prepare(pid);
    } catch (...) {
        CloseIf(go[1]);
        CloseIf(report[0]);
        KillAndReap(pid, pidfd);
        close(pidfd);
        throw;
    }
    if (!prepared) {
        CloseIf(go[1]);
        CloseIf(report[0]);
        KillAndReap(pid, pidfd);
        close(pidfd);
        return Fail(error, ECANCELED, "prepare");
    }

    char byte = 1;
    ssize_t sent;
    do
        sent = send(go[1], &byte, 1, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    CloseIf(go[1]);

    // End of file on the report pipe: the exec closed it. A report: it failed.
    ChildReport childReport{};
    size_t got = 0;
    while (got < sizeof childReport) {
        ssize_t n = read(report[0], reinterpret_cast<char*>(&childReport) + got,
                         sizeof childReport - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    CloseIf(report[0]);
    if (got > 0) {
        int status;
        WaitPid(pid, status, 0);
        close(pidfd);
        if (got < sizeof childReport)
            return Fail(error, EIO, "child");
        return Fail(error, childReport.error, ChildStepName(childReport.step));
    }
    if (sent != 1) {
        // The child ended before it could take the go, and said nothing.
        int status;
        WaitPid(pid, status, 0);
        close(pidfd);
        return Fail(error, EPIPE, "start");
    }

    m_pid = pid;
    m_pidfd = pidfd;
    m_reaped = false;
    m_exitCode = kNoExitCode;
    m_awaited = options.endWithParent;
    if (m_awaited)
        KeepAwaitedChild(m_pidfd);
    return true;
}

bool ChildProcess::HasEnded() const { return WaitFor(std::chrono::milliseconds(0)); }

bool ChildProcess::WaitFor(std::chrono::milliseconds limit) const
{
    if (m_reaped)
        return true;
    if (m_pidfd < 0)
        return false;
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Rounded up: a wait never ends before its limit.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        int timeout = left.count() <= 0 ? 0
                      : left.count() > INT_MAX ? INT_MAX
                                               : static_cast<int>(left.count());
        struct pollfd p = {m_pidfd, POLLIN, 0};
        // Parks only the calling fiber; a look without a wait needs no park
        // (a fiber's wait that is over at once would not look at all).
        int r = timeout == 0 ? poll(&p, 1, 0) : PollFds(&p, 1, timeout);
        if (r > 0)
            return true;
        if (r == 0 && timeout == 0)
            return false;
        if (r < 0 && errno != EINTR)
            return false;
    }
}

int ChildProcess::Reap()
{
    if (m_reaped)
        return m_exitCode;
    if (m_pid <= 0)
        return kNoExitCode;
    int status = 0;
    if (WaitPid(m_pid, status, 0) != m_pid)
        return kNoExitCode;
    m_exitCode = MapStatus(status);
    m_reaped = true;
    Unlist();
    return m_exitCode;
}

int ChildProcess::AwaitAndReap(const std::function<void()>& onStop)
{
    pollfd end{m_pidfd, POLLIN, 0};
    int ready;
    do
        ready = PollFds(&end, 1, -1);
    while (ready < 0 && errno == EINTR);
    if (ready > 0)
        return Reap();
    if (onStop && errno == ECANCELED)
        onStop();
    int code = kNoExitCode;
    RunBlocking([&] { code = Reap(); });
    return code;
}

bool ChildProcess::Signal(int signal) const
{
    if (m_pid <= 0 || m_reaped || m_pidfd < 0) {
        errno = ESRCH;
        return false;
    }
    return PidfdSendSignal(m_pidfd, signal) == 0;
}

}  // namespace port
