#pragma once
// The test as the parent of a child pipe: it makes the child's segments,
// events and marker through the engine's own link, as a Nestflow stage
// does, offers records to the child and takes what the child hands back,
// with the stream each one was written for.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/nestflowlink.h"
#include "port/holder.h"
#include "tests/e2e/nested_run.h"
#include "tests/harness/pipe_runner.h"

namespace standin {

struct Taken {
    long stream;
    std::string record;
    bool operator==(const Taken& other) const { return stream == other.stream && record == other.record; }
};

inline std::ostream& operator<<(std::ostream& out, const Taken& taken)
{
    return out << taken.stream << ":" << taken.record;
}

struct NestedResult {
    int exitCode = -1;
    size_t consumed = 0;          // records the child acknowledged
    std::vector<Taken> taken;     // records the child handed back, in order
    std::string out;              // the child's standard output
    std::string err;              // the child's standard error
};

// Runs `program` (saved as prog.rexx) in a child pipe started as a Nestflow
// stage starts it. `input` is offered a record at a time; after `takeAtMost`
// records the parent takes no more. The whole run has a time limit.
inline NestedResult RunAsParent(ductest::Sandbox& box, const std::string& program, const std::vector<std::string>& input,
                                size_t takeAtMost = static_cast<size_t>(-1))
{
    NestedResult result;
    box.WriteFile("prog.rexx", program);
    box.WriteFile("ductora.reg", ductest::DefaultRegistry());
    // The objects live where the child looks for them.
    const std::string run = box.Path("run");
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    int go[2];
    if (pipe2(go, O_CLOEXEC) != 0)
        return result;
    const std::string registry = box.Path("ductora.reg");
    const std::string pipePath = ductest::InstalledPipe();
    const std::string outPath = box.Path("child.out");
    const std::string errPath = box.Path("child.err");
    const pid_t child = fork();
    if (child == 0) {
        char byte = 0;
        if (read(go[0], &byte, 1) != 1)
            _exit(120);
        setsid();
        if (chdir(box.Dir().c_str()) != 0)
            _exit(121);
        setenv("DUCTORA_REGISTRY", registry.c_str(), 1);
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execl(pipePath.c_str(), pipePath.c_str(), "prog.rexx", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(go[0]);
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    ductora::CNestflowLink link;
    port::Marker marker;
    std::string failed;
    EXPECT_EQ(0, link.CreateSegments(child, 65537, &failed)) << failed;
    EXPECT_EQ(0, link.CreateEvents(&failed)) << failed;
    EXPECT_EQ(0, marker.Create(ductora::NestflowSubcallMarkerName(child)));
    EXPECT_EQ(1, write(go[1], "G", 1));
    close(go[1]);

    std::thread offers([&] {
        for (const std::string& record : input) {
            if (link.Offer(record) != 0 || link.AwaitConsumed(pidfd) != port::WaitStatus::kSet)
                return;
            ++result.consumed;
        }
        link.EndInput();
    });
    while (result.taken.size() < takeAtMost && link.AwaitWritten(pidfd) == port::WaitStatus::kSet) {
        Taken taken{-1, {}};
        if (link.Take(&taken.stream, &taken.record) != 0)
            break;
        result.taken.push_back(taken);
        link.Acknowledge();
    }
    link.EndOutput();
    // A child that never ends is killed, so that the offers end too.
    pollfd ended{pidfd, POLLIN, 0};
    if (poll(&ended, 1, 20000) <= 0)
        kill(child, SIGKILL);
    offers.join();
    int status = 0;
    if (waitpid(child, &status, 0) == child && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    close(pidfd);
    unsetenv("XDG_RUNTIME_DIR");
    result.out = box.ReadFile("child.out");
    result.err = box.ReadFile("child.err");
    return result;
}

}  // namespace standin
