#include "tests/harness/pipe_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace ductest {
namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

std::vector<char*> CStrings(std::vector<std::string>& items)
{
    std::vector<char*> out;
    for (auto& s : items)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

int RemainingMs(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

void Finish(pid_t pid, RunResult& result, Clock::time_point deadline)
{
    int status = 0;
    struct rusage usage {};
    for (;;) {
        pid_t r = wait4(pid, &status, WNOHANG, &usage);
        if (r == pid)
            break;
        if (r < 0 && errno != EINTR)
            Fail("waitpid");
        if (Clock::now() >= deadline) {
            result.timedOut = true;
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            break;
        }
        usleep(2000);
    }
    result.peakKb = usage.ru_maxrss;
    result.waits = usage.ru_nvcsw;
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
}

}  // namespace

PipeRun RunPipe(Sandbox& box, const std::string& spec, const std::string& input)
{
    PipeRun run;
    run.result = box.Run("signal on halt\naddress RXPIPE 'PIPE " + spec +
                             "'\nsay 'rc' rc\nexit 0\nhalt:\nsay 'rc' rc\nexit 0\n",
                         {}, input);
    size_t at = run.result.out.rfind("rc ");
    if (at != std::string::npos)
        run.rc = std::atoll(run.result.out.c_str() + at + 3);
    return run;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string Screen(const std::string& text)
{
    std::string s;
    for (char c : text)
        if (c != '\r')
            s += c;
    return s;
}

bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::string TestRoot()
{
    return DUCTORA_TEST_ROOT;
}

std::string InstalledPipe()
{
    return TestRoot() + "pipe";
}

std::string DefaultRegistry(const std::string& root)
{
    std::string r = root;
    std::string escaped;
    for (char c : r) {
        if (c == '\\' || c == '"')
            escaped += '\\';
        escaped += c;
    }
    return "REGEDIT4\n\n"
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kestrune\\Ductora\\Install]\n"
           "\"Root\"=\"" + escaped + "\"\n\n"
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kestrune\\Ductora\\Settings]\n"
           "\"StageSep\"=\"|\"\n"
           "\"Regex\"=dword:00000003\n"
           "\"MaxRecLength\"=dword:00010000\n"
           "\"Monitor\"=dword:00000001\n";
}

Sandbox::Sandbox() : m_registry(DefaultRegistry()), m_pipe(InstalledPipe())
{
    char pattern[] = "/tmp/ductora-test-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        Fail("mkdtemp");
    m_dir = pattern;
    if (mkdir((m_dir + "/run").c_str(), 0700) != 0)
        Fail("mkdir run");
}

Sandbox::~Sandbox()
{
    if (std::getenv("DUCTORA_KEEP_SANDBOX") != nullptr)
        return;
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
}

void Sandbox::WriteFile(const std::string& name, const std::string& text, unsigned mode) const
{
    std::string path = Path(name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        if (!f)
            Fail("open " + path);
        f.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    chmod(path.c_str(), mode);
}

std::string Sandbox::ReadFile(const std::string& name) const
{
    std::ifstream f(Path(name), std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

bool Sandbox::Exists(const std::string& name) const
{
    struct stat st;
    return lstat(Path(name).c_str(), &st) == 0;
}

void Sandbox::SetEnv(const std::string& name, const std::string& value)
{
    std::erase(m_unset, name);
    for (auto& kv : m_env) {
        if (kv.first == name) {
            kv.second = value;
            return;
        }
    }
    m_env.emplace_back(name, value);
}

void Sandbox::UnsetEnv(const std::string& name)
{
    std::erase_if(m_env, [&](const auto& kv) { return kv.first == name; });
    if (std::find(m_unset.begin(), m_unset.end(), name) == m_unset.end())
        m_unset.push_back(name);
}

std::vector<std::string> Sandbox::Environment() const
{
    // The sandbox's own settings file and object folder, unless a test chose otherwise.
    std::vector<std::pair<std::string, std::string>> vars{{"DUCTORA_REGISTRY", Path("ductora.reg")},
                                                          {"XDG_RUNTIME_DIR", Path("run")}};
    for (const auto& kv : m_env) {
        auto own = std::find_if(vars.begin(), vars.end(), [&](const auto& v) { return v.first == kv.first; });
        if (own != vars.end())
            own->second = kv.second;
        else
            vars.push_back(kv);
    }
    std::erase_if(vars, [&](const auto& kv) {
        return std::find(m_unset.begin(), m_unset.end(), kv.first) != m_unset.end();
    });
    auto replaced = [&](const std::string& entry) {
        std::string name = entry.substr(0, entry.find('='));
        if (name == "DUCTORA_REGISTRY" || name == "XDG_RUNTIME_DIR")
            return true;
        for (const auto& kv : vars)
            if (kv.first == name)
                return true;
        return std::find(m_unset.begin(), m_unset.end(), name) != m_unset.end();
    };
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (!replaced(*e))
            env.emplace_back(*e);
    for (const auto& kv : vars)
        env.push_back(kv.first + "=" + kv.second);
    return env;
}

std::vector<std::string> Sandbox::Argv(const std::vector<std::string>& args) const
{
    std::vector<std::string> argv{m_pipe};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

RunResult Sandbox::Run(const std::string& program, const std::vector<std::string>& args,
                       const std::string& input)
{
    WriteFile("prog.rexx", program);
    std::vector<std::string> all{"prog.rexx"};
    all.insert(all.end(), args.begin(), args.end());
    return RunArgs(all, input);
}

RunResult Sandbox::RunArgs(const std::vector<std::string>& args, const std::string& input)
{
    WriteFile("ductora.reg", m_registry);
    return RunTool(Argv(args), input);
}

RunResult Sandbox::RunTool(const std::vector<std::string>& args, const std::string& input)
{
    std::vector<std::string> argv = args;
    std::vector<std::string> env = Environment();
    auto cargv = CStrings(argv);
    auto cenv = CStrings(env);

    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        Fail("pipe2");
    pid_t pid = fork();
    if (pid < 0)
        Fail("fork");
    if (pid == 0) {
        // No controlling terminal: console lines arrive on standard error.
        setsid();
        if (chdir(m_dir.c_str()) != 0)
            _exit(126);
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        execve(cargv[0], cargv.data(), cenv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    fcntl(in[1], F_SETFL, O_NONBLOCK);

    RunResult result;
    auto deadline = Clock::now() + m_timeout;
    size_t written = 0;
    int inFd = in[1];
    if (input.empty()) {
        close(inFd);
        inFd = -1;
    }
    int outFd = out[0], errFd = err[0];
    while ((outFd >= 0 || errFd >= 0) && Clock::now() < deadline) {
        pollfd fds[3];
        int n = 0;
        if (outFd >= 0)
            fds[n++] = {outFd, POLLIN, 0};
        if (errFd >= 0)
            fds[n++] = {errFd, POLLIN, 0};
        if (inFd >= 0)
            fds[n++] = {inFd, POLLOUT, 0};
        int r = poll(fds, static_cast<nfds_t>(n), RemainingMs(deadline));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        for (int i = 0; i < n; ++i) {
            if (fds[i].revents == 0)
                continue;
            if (fds[i].fd == inFd) {
                ssize_t w = write(inFd, input.data() + written, input.size() - written);
                if (w > 0)
                    written += static_cast<size_t>(w);
                if (w < 0 && errno != EAGAIN) {
                    close(inFd);
                    inFd = -1;
                } else if (written == input.size()) {
                    close(inFd);
                    inFd = -1;
                }
                continue;
            }
            char buf[65536];
            ssize_t got = read(fds[i].fd, buf, sizeof buf);
            if (got > 0) {
                (fds[i].fd == outFd ? result.out : result.err).append(buf, static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                if (fds[i].fd == outFd) {
                    close(outFd);
                    outFd = -1;
                } else {
                    close(errFd);
                    errFd = -1;
                }
            }
        }
    }
    if (inFd >= 0)
        close(inFd);
    Finish(pid, result, deadline);
    if (outFd >= 0)
        close(outFd);
    if (errFd >= 0)
        close(errFd);
    return result;
}

RunResult Sandbox::RunPty(const std::string& program, const std::vector<PtyStep>& steps,
                          const std::vector<std::string>& args)
{
    WriteFile("prog.rexx", program);
    std::vector<std::string> all{"prog.rexx"};
    all.insert(all.end(), args.begin(), args.end());
    return RunPtyArgs(all, steps);
}

RunResult Sandbox::RunPtyArgs(const std::vector<std::string>& args, const std::vector<PtyStep>& steps)
{
    WriteFile("ductora.reg", m_registry);
    std::vector<std::string> argv = Argv(args);
    std::vector<std::string> env = Environment();
    env.push_back("TERM=dumb");
    auto cargv = CStrings(argv);
    auto cenv = CStrings(env);

    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0)
        Fail("forkpty");
    if (pid == 0) {
        if (chdir(m_dir.c_str()) != 0)
            _exit(126);
        execve(cargv[0], cargv.data(), cenv.data());
        _exit(127);
    }
    fcntl(master, F_SETFD, FD_CLOEXEC);

    RunResult result;
    auto deadline = Clock::now() + m_timeout;
    size_t step = 0, searchFrom = 0;
    for (;;) {
        while (step < steps.size()) {
            size_t at = result.out.find(steps[step].expect, searchFrom);
            if (at == std::string::npos)
                break;
            if (steps[step].whenRaw) {
                termios modes{};
                if (tcgetattr(master, &modes) == 0 && (modes.c_lflag & ECHO) != 0) {
                    if (Clock::now() >= deadline)
                        break;
                    usleep(1000);
                    continue;
                }
            }
            searchFrom = at + steps[step].expect.size();
            if (steps[step].hangUp) {
                close(master);
                master = -1;
                break;
            }
            const std::string& keys = steps[step].send;
            size_t done = 0;
            while (done < keys.size()) {
                ssize_t w = write(master, keys.data() + done, keys.size() - done);
                if (w <= 0)
                    break;
                done += static_cast<size_t>(w);
            }
            ++step;
        }
        if (master < 0 || Clock::now() >= deadline)
            break;
        pollfd fd{master, POLLIN, 0};
        int r = poll(&fd, 1, RemainingMs(deadline));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        char buf[4096];
        ssize_t got = read(master, buf, sizeof buf);
        if (got <= 0)
            break;  // EIO once the child and its terminal are gone
        result.out.append(buf, static_cast<size_t>(got));
    }
    Finish(pid, result, deadline);
    if (master >= 0)
        close(master);
    return result;
}

}  // namespace ductest
