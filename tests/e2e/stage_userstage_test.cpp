// A user plug-in built outside the tree: a fresh install, the example stage
// configured and built against it alone, and pipe running it from the user
// folder with its operand and its messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/harness/pipe_runner.h"

namespace {

namespace fs = std::filesystem;

using ductest::Has;
using ductest::PipeRun;
using ductest::RunPipe;
using ductest::RunResult;
using ductest::Sandbox;

std::string Said(const RunResult& r)
{
    return "exit " + std::to_string(r.exitCode) + "\n" + r.out + r.err;
}

TEST(UserStage, BuiltAgainstAFreshInstallAndRunThroughPipe)
{
    Sandbox box;
    box.SetTimeout(std::chrono::seconds(60));
    const std::string root = box.Path("root");

    RunResult install = box.RunTool({DUCTORA_CMAKE, "--install", DUCTORA_BUILD_DIR, "--prefix", root});
    ASSERT_EQ(0, install.exitCode) << Said(install);
    // The example as a user has it: a copy, far from the sources.
    fs::copy(fs::path(DUCTORA_SOURCE_DIR) / "examples" / "userstage", box.Path("userstage"),
             fs::copy_options::recursive);
    RunResult configure = box.RunTool({DUCTORA_CMAKE, "-S", box.Path("userstage"), "-B", box.Path("build"), "-G",
                                       DUCTORA_GENERATOR, "-DCMAKE_PREFIX_PATH=" + root,
                                       "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON"});
    ASSERT_EQ(0, configure.exitCode) << Said(configure);
    RunResult build = box.RunTool({DUCTORA_CMAKE, "--build", box.Path("build")});
    ASSERT_EQ(0, build.exitCode) << Said(build);
    ASSERT_FALSE(build.timedOut);
    ASSERT_TRUE(box.Exists("root/LoadLib/User/Release/repeat.so"));
    // Only the install's headers were seen.
    const std::string commands = box.ReadFile("build/compile_commands.json");
    EXPECT_TRUE(Has(commands, root + "/include")) << commands;
    EXPECT_FALSE(Has(commands, DUCTORA_SOURCE_DIR)) << commands;
    // A plug-in sees the stage's services, never the manager or the engine's
    // record of a stage: neither their headers nor a symbol of theirs.
    for (const char* engineOnly : {"stagemanager.h", "stage.h", "connection.h"})
        EXPECT_FALSE(box.Exists(std::string("root/include/engine/") + engineOnly)) << engineOnly;
    EXPECT_TRUE(box.Exists("root/include/engine/stageservices.h"));
    RunResult symbols = box.RunTool({DUCTORA_NM, "-uC", root + "/LoadLib/User/Release/repeat.so"});
    ASSERT_EQ(0, symbols.exitCode) << Said(symbols);
    EXPECT_TRUE(Has(symbols.out, "CStageServices::PeekTo")) << symbols.out;
    for (const char* engineOnly : {"CStageManager", "CStage::", "CConnection"})
        EXPECT_FALSE(Has(symbols.out, engineOnly)) << engineOnly << "\n" << symbols.out;

    box.SetRegistry(ductest::DefaultRegistry(root + "/"));
    box.SetPipe(root + "/pipe");
    RunResult run = box.Run("address RXPIPE 'PIPE literal /b/ | literal /a/ | repeat 3 | stem out'\n"
                            "say rc out.0\n"
                            "do i = 1 to out.0; say out.i; end\n");
    EXPECT_EQ(0, run.exitCode) << Said(run);
    EXPECT_EQ("0 6\na\na\na\nb\nb\nb\n", run.out) << run.err;
    EXPECT_EQ("", run.err);

    struct Case {
        const char* operands;
        long long rc;
        const char* message;
    } refused[] = {
        {"0", 2052, "2052IE: Invalid integer: 0, unsigned value in the range: 1 to 1000, expected."},
        {"", 2060, "2060IE: Missing argument, unsigned integer expected."},
        {"2 times", 2033, "2033IE: Unexpected argument: 'times'."},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.operands);
        PipeRun r = RunPipe(box, std::string("literal /a/ | repeat ") + c.operands + " | stem out");
        EXPECT_EQ(c.rc, r.rc) << r.result.err;
        EXPECT_TRUE(Has(r.result.err, std::string("PIPE: Pipe(0),Stage(1),Type(REPEAT): ") + c.message))
            << r.result.err;
    }
}

}  // namespace
