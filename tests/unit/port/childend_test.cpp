// Children that end with their parent: they outlive the thread that started
// them, die with the process that did, and the process's end asks them to
// end (SIGTERM), then makes them (SIGKILL).
#include "port/childend.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "port/process.h"

namespace {

using namespace std::chrono_literals;
using port::ChildProcess;
using port::ProcessOptions;
using port::StartError;

ProcessOptions Tied(const std::string& script)
{
    ProcessOptions options;
    options.argv = {"/bin/sh", "-c", script};
    options.endWithParent = true;
    return options;
}

void KillAndReap(ChildProcess& child)
{
    child.Signal(SIGKILL);
    child.Reap();
}

TEST(ChildEnd, AChildOutlivesTheThreadThatStartedIt)
{
    ChildProcess child;
    bool started = false;
    std::thread([&] {
        StartError error;
        started = child.Start(Tied("exec sleep 30"), nullptr, error);
    }).join();
    ASSERT_TRUE(started);
    // Its death signal follows the process, not that thread.
    EXPECT_FALSE(child.WaitFor(300ms));
    KillAndReap(child);
}

TEST(ChildEnd, AChildDiesWithTheProcessThatStartedIt)
{
    int report[2];
    int release[2];
    ASSERT_EQ(0, pipe(report));
    ASSERT_EQ(0, pipe(release));
    const pid_t middle = fork();
    ASSERT_GE(middle, 0);
    if (middle == 0) {
        // Dies without a chance to clean up once told to.
        ChildProcess child;
        StartError error;
        pid_t pid = child.Start(Tied("exec sleep 30"), nullptr, error) ? child.Pid() : -1;
        if (write(report[1], &pid, sizeof pid) != sizeof pid)
            _exit(1);
        char byte;
        if (read(release[0], &byte, 1) < 0)
            _exit(1);
        _exit(0);
    }
    pid_t grandchild = -1;
    ASSERT_EQ(static_cast<ssize_t>(sizeof grandchild), read(report[0], &grandchild, sizeof grandchild));
    ASSERT_GT(grandchild, 0);
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, grandchild, 0));
    ASSERT_GE(pidfd, 0);
    ASSERT_EQ(1, write(release[1], "x", 1));
    int status;
    ASSERT_EQ(middle, waitpid(middle, &status, 0));
    pollfd ended{pidfd, POLLIN, 0};
    const int ready = poll(&ended, 1, 5000);
    if (ready != 1)
        kill(grandchild, SIGKILL);
    EXPECT_EQ(1, ready) << "the grandchild runs on";
    close(pidfd);
    for (int fd : {report[0], report[1], release[0], release[1]})
        close(fd);
}

TEST(ChildEnd, TheEndAsksFirstThenMakesAndSparesTheOthers)
{
    StartError error;
    ChildProcess polite, stubborn, detached;
    ASSERT_TRUE(polite.Start(Tied("exec sleep 30"), nullptr, error));
    ASSERT_TRUE(stubborn.Start(Tied("trap '' TERM; exec sleep 30"), nullptr, error));
    ProcessOptions own = Tied("exec sleep 30");
    own.endWithParent = false;
    ASSERT_TRUE(detached.Start(own, nullptr, error));
    // Let the stubborn one set its trap first.
    std::this_thread::sleep_for(200ms);

    const auto start = std::chrono::steady_clock::now();
    port::EndAwaitedChildren(300ms);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 5s);
    ASSERT_TRUE(polite.WaitFor(5s));
    ASSERT_TRUE(stubborn.WaitFor(5s));
    EXPECT_EQ(port::ExitCodeForSignal(SIGTERM), polite.Reap());
    EXPECT_EQ(port::ExitCodeForSignal(SIGKILL), stubborn.Reap());
    EXPECT_FALSE(detached.HasEnded());
    KillAndReap(detached);

    // Collected children are off the list: nothing is left to wait for.
    const auto again = std::chrono::steady_clock::now();
    port::EndAwaitedChildren(2s);
    EXPECT_LT(std::chrono::steady_clock::now() - again, 1s);
}

}  // namespace
