// The object folder through pipe: the files of the cross-process objects
// (Nestflow's segments, events and markers, Spawnflow's markers, the trace's
// segment and markers, the console mutex) go with their last holder, and a
// run that was killed leaves files that the next start removes.
#include <gtest/gtest.h>

#include <dirent.h>

#include <string>
#include <vector>

#include "tests/harness/pipe_runner.h"

namespace {

using ductest::Has;
using ductest::PipeRun;
using ductest::RunPipe;
using ductest::Sandbox;

// The object files in the sandbox's folder (the directory's own lock aside).
std::vector<std::string> ObjectFiles(const Sandbox& box)
{
    std::vector<std::string> names;
    DIR* dir = opendir(box.Path("run/ductora").c_str());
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
        EXPECT_EQ("", Joined(ObjectFiles(box)));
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
    const std::vector<std::string> left = ObjectFiles(box);
    ASSERT_FALSE(left.empty());
    EXPECT_TRUE(Has(Joined(left), "NESTFLOW-SUBCALL-")) << Joined(left);

    PipeRun next = RunPipe(box, "literal /a/ | hole");
    EXPECT_EQ(0, next.rc) << next.result.err;
    EXPECT_EQ("", Joined(ObjectFiles(box)));
}

}  // namespace
