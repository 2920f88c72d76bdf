// The object folder through pipe: the files of the cross-process objects
// (Nestflow's segments, events and markers, Spawnflow's markers, the trace's
// segment and markers, the console mutex) go with their last holder, and a
// run that was killed leaves files that the next start removes.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/harness/pipe_runner.h"

namespace {

using ductest::Has;
using ductest::PipeRun;
using ductest::RunPipe;
using ductest::Sandbox;

// The object files in a folder (the directory's own lock aside).
std::vector<std::string> ObjectFiles(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return names;
    while (const dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.')
            names.push_back(entry->d_name);
    closedir(dir);
    return names;
}

std::string Joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += name + "\n";
    return text;
}

// A Nestflow child that runs a pipeline of its own and echoes its records;
// a Spawnflow child that runs a pipeline.
const char kSpawned[] = "address RXPIPE 'PIPE literal /own/ | hole'\nexit 0\n";
const char kChild[] =
    "address RXPIPE\n"
    "'PIPE literal /own/ | hole'\n"
    "do forever\n"
    "  'READTO rec'\n"
    "  if rc <> 0 then leave\n"
    "  'OUTPUT' rec\n"
    "end\n"
    "exit 0\n";

TEST(ObjectFolder, EmptyAfterNestflowSpawnflowAndTracedRuns)
{
    const char* specs[] = {
        "literal /a b c/ | split | nestflow child | hole",
        "literal /a b/ | split | TRACE nestflow child | hole",
        "literal /a/ | spawnflow spawned | hole",
        "(TRACE ON) literal /a/ | spawnflow spawned | hole",
        "(TRACE ON) literal /a/ | nestflow child | hole",
        "(TRACE ON) literal /a/ | hole",
    };
    for (const char* spec : specs) {
        SCOPED_TRACE(spec);
        Sandbox box;
        box.WriteFile("child.rex", kChild);
        box.WriteFile("spawned.rex", kSpawned);
        PipeRun run = RunPipe(box, spec);
        ASSERT_FALSE(run.result.timedOut);
        EXPECT_EQ(0, run.rc) << run.result.out << run.result.err;
        EXPECT_EQ("", Joined(ObjectFiles(box.Path("run/ductora"))));
    }
}

// The child kills its whole process group (itself, the parent pipe and the
// shell) while both hold their objects; the next pipe to start removes them.
TEST(ObjectFolder, AKilledRunsFilesGoAtTheNextStart)
{
    Sandbox box;
    box.WriteFile("child.rex",
                  "address RXPIPE\n"
                  "'READTO rec'\n"
                  "address system 'kill -KILL 0'\n"
                  "exit 0\n");
    PipeRun killed = RunPipe(box, "(TRACE ON) literal /a/ | nestflow child | hole");
    ASSERT_FALSE(killed.result.timedOut);
    EXPECT_EQ(-1, killed.result.exitCode);
    // The child may still be on its way out, and the kernel drops a dead
    // process's locks with the last reference to its files (a mapping
    // included), which can come a moment after the parent was collected.
    EXPECT_TRUE(ductest::WaitUntil(
        [&] {
            for (const std::string& name : ObjectFiles(box.Path("run/ductora"))) {
                int fd = open(box.Path("run/ductora/" + name).c_str(), O_RDONLY | O_CLOEXEC);
                const bool held = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0;
                if (fd >= 0)
                    close(fd);
                if (held)
                    return false;
            }
            return true;
        },
        std::chrono::seconds(10)));
    const std::vector<std::string> left = ObjectFiles(box.Path("run/ductora"));
    ASSERT_FALSE(left.empty());
    EXPECT_TRUE(Has(Joined(left), "NESTFLOW-SUBCALL-")) << Joined(left);

    PipeRun next = RunPipe(box, "literal /a/ | hole");
    EXPECT_EQ(0, next.rc) << next.result.err;
    EXPECT_EQ("", Joined(ObjectFiles(box.Path("run/ductora"))));
}

// Without XDG_RUNTIME_DIR, another user who makes /tmp/ductora-<uid> first
// must not deny a user's Nestflow runs: the objects move to a folder of the
// user's home, which the run says on standard error. Run as a user of its
// own (a uid nobody has), with the squatted folder made by nobody.
TEST(ObjectFolder, AFolderSquattedByAnotherUserMovesToTheHome)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as two other users";
    uid_t user = 0;
    std::string squatted;
    for (uid_t candidate = 61000 + static_cast<uid_t>(getpid() % 1000);; ++candidate) {
        squatted = "/tmp/ductora-" + std::to_string(candidate);
        struct stat st;
        if (getpwuid(candidate) == nullptr && lstat(squatted.c_str(), &st) != 0) {
            user = candidate;
            break;
        }
    }
    ASSERT_EQ(0, mkdir(squatted.c_str(), 0700));
    ASSERT_EQ(0, chown(squatted.c_str(), 65534, 65534));
    struct Cleanup {
        std::string dir;
        ~Cleanup() { rmdir(dir.c_str()); }
    } cleanup{squatted};

    Sandbox box;
    ASSERT_EQ(0, chmod(box.Dir().c_str(), 0755));
    const std::string home = box.Path("home");
    ASSERT_EQ(0, mkdir(home.c_str(), 0755));
    ASSERT_EQ(0, chown(home.c_str(), user, user));
    box.SetEnv("XDG_RUNTIME_DIR", "");
    box.SetEnv("HOME", home);
    box.WriteFile("child.rex", kChild);
    box.WriteFile("ductora.reg", ductest::DefaultRegistry());
    box.WriteFile("prog.rexx", "signal on halt\naddress RXPIPE 'PIPE literal /a b/ | split | nestflow child | "
                               "stem s.'\nsay 'rc' rc s.0 s.1 s.2\nexit 0\nhalt:\nsay 'rc' rc\nexit 0\n");
    const std::string id = std::to_string(user);
    ductest::RunResult r = box.RunTool({"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups",
                                        ductest::InstalledPipe(), "prog.rexx"});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ("rc 0 2 a b\n", r.out) << r.err;
    const std::string folder = home + "/.ductora";
    EXPECT_EQ("PIPE: Warning: " + squatted + " belongs to another user; the objects are kept in " + folder +
                  " instead.\n",
              r.err);
    struct stat st;
    ASSERT_EQ(0, lstat(folder.c_str(), &st));
    EXPECT_EQ(user, st.st_uid);
    EXPECT_EQ(0700u, st.st_mode & 07777);
    EXPECT_EQ("", Joined(ObjectFiles(folder)));
    ASSERT_EQ(0, lstat(squatted.c_str(), &st));
    EXPECT_EQ(65534u, st.st_uid);
}

}  // namespace
