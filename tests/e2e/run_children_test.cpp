// The children of a pipe that is stopped from outside (SIGTERM to pipe
// alone, as kill and service managers send it) or killed: every child the
// run waits for (a nestflow child, a waited spawnflow child, a shell
// command) ends with it; a NOWAIT child is on its own and stays.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/harness/pipe_runner.h"

namespace {

using ductest::RunResult;
using ductest::Sandbox;
using ductest::WaitUntil;

// A child program that writes its pid, then computes for ever: its run has
// no PIPE command that could see a stop request.
const char kBusyChild[] =
    "stat = linein('/proc/self/stat')\n"
    "call lineout 'child.pid', word(stat, 1)\n"
    "call lineout 'child.pid'\n"
    "do forever\n"
    "  nop\n"
    "end\n";

// Whether the process runs (a zombie does not) and is the one its command
// line names.
bool Running(int pid, const std::string& marker)
{
    const std::string proc = "/proc/" + std::to_string(pid);
    std::ifstream stat(proc + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const size_t paren = line.rfind(')');
    if (paren == std::string::npos || paren + 2 >= line.size() || line[paren + 2] == 'Z')
        return false;
    std::ifstream cmdline(proc + "/cmdline");
    std::stringstream text;
    text << cmdline.rdbuf();
    return text.str().find(marker) != std::string::npos;
}

int ReadPid(const Sandbox& box, const char* name)
{
    return box.Exists(name) ? std::atoi(box.ReadFile(name).c_str()) : 0;
}

struct Kind {
    const char* name;
    const char* stage;   // the stage the literal record goes to
    const char* record;  // that record
    const char* marker;  // in the child's command line
    bool stays;          // a NOWAIT child, which outlives pipe on purpose
};

const Kind kKinds[] = {
    {"nestflow", "nestflow child", "x", "child.rex", false},
    {"waited spawnflow", "spawnflow child", "x", "child.rex", false},
    {"shell command", "shell", "echo $$ > child.pid; exec sleep 301", "301", false},
    // QUIET: it does not hold pipe's standard output, which the run's end awaits.
    {"nowait spawnflow", "spawnflow nowait quiet child", "x", "child.rex", true},
};

TEST(RunChildren, AStoppedOrKilledPipeLeavesNoChildItWaitedFor)
{
    for (int signal : {SIGTERM, SIGKILL}) {
        for (const Kind& kind : kKinds) {
            SCOPED_TRACE(std::string(kind.name) + (signal == SIGTERM ? " after SIGTERM" : " after SIGKILL"));
            Sandbox box;
            box.SetTimeout(std::chrono::seconds(40));
            box.WriteFile("child.rex", kBusyChild);
            // The sleeping pipeline keeps the run going once a NOWAIT child is started.
            const std::string program = std::string("address RXPIPE 'PIPE (end ?) literal /") + kind.record + "/ | " +
                                        kind.stage + " ? gen 1 PIDFILE pid | sink ? script ; sleep 60000'\n";
            RunResult r;
            std::thread runner([&] { r = box.Run(program); });
            const bool started = WaitUntil(
                [&] { return ReadPid(box, "pid") > 0 && ReadPid(box, "child.pid") > 0; }, std::chrono::seconds(20));
            const int pipe = ReadPid(box, "pid");
            const int child = ReadPid(box, "child.pid");
            if (started)
                kill(pipe, signal);
            runner.join();
            ASSERT_TRUE(started) << r.err;
            // A child that held pipe's standard output open would hold the run up.
            EXPECT_FALSE(r.timedOut) << r.err;
            if (signal == SIGKILL) {
                EXPECT_EQ(SIGKILL, r.signal);
            }
            if (kind.stays) {
                EXPECT_TRUE(Running(child, kind.marker));
                kill(child, SIGKILL);
                continue;
            }
            EXPECT_TRUE(WaitUntil([&] { return !Running(child, kind.marker); }, std::chrono::seconds(5)))
                << "child " << child << " runs on\n"
                << r.err;
            if (Running(child, kind.marker))
                kill(child, SIGKILL);
        }
    }
}

}  // namespace
