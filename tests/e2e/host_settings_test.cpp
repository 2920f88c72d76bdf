// Where pipe finds its settings when DUCTORA_REGISTRY is not set: the
// ductora.reg beside its real location (the install root), also through a
// link on PATH; the file a child pipe reads; and the line that names a file
// that cannot be used, with the reason, ahead of the 1000 messages.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/harness/pipe_runner.h"

namespace {

namespace fs = std::filesystem;
using ductest::Has;
using ductest::Lines;
using ductest::RunResult;
using ductest::Sandbox;

// A program that says the install root its PIPE command was given, through
// the INSTALLPATH substitution, with `sep` as the stage separator.
std::string SayInstallPath(const std::string& who, char sep = '|')
{
    return std::string("address RXPIPE 'PIPE literal ,&INSTALLPATH, ") + sep + " var p'\nsay '" + who +
           "' rc p\n";
}

// An install copied to a folder of its own, its Root changed with the sed
// the README gives, run with no DUCTORA_REGISTRY.
class MovedInstall : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = box.Path("opt/ductora");
        fs::create_directories(root);
        fs::copy(ductest::TestRoot(), root, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        RunResult sed = box.RunTool({"/bin/sed", "-i", "s|^\"Root\"=.*|\"Root\"=\"" + root + "/\"|", Settings()});
        ASSERT_EQ(0, sed.exitCode) << sed.err;
        ASSERT_TRUE(Has(box.ReadFile("opt/ductora/ductora.reg"), "\"Root\"=\"" + root + "/\"\n"));
        box.UnsetEnv("DUCTORA_REGISTRY");
        box.SetPipe(root + "/pipe");
    }

    std::string Settings() const { return root + "/ductora.reg"; }

    Sandbox box;
    std::string root;
};

TEST_F(MovedInstall, RunsWithoutTheVariable)
{
    RunResult r = box.Run(SayInstallPath("top"));
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ("top 0 " + root + "\n", r.out);
    EXPECT_EQ("", r.err);
}

TEST_F(MovedInstall, RunsThroughALinkOnThePath)
{
    // A relative link, as `ln -s` onto a folder of PATH makes it: the install
    // is found through the program's real location, not its name.
    fs::create_directories(box.Path("bin"));
    fs::create_symlink("../opt/ductora/pipe", box.Path("bin/pipe"));
    const char* path = std::getenv("PATH");
    box.SetEnv("PATH", box.Path("bin") + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
    box.WriteFile("prog.rexx", SayInstallPath("linked"));
    RunResult r = box.RunTool({"/bin/sh", "-c", "pipe prog.rexx"});
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ("linked 0 " + root + "\n", r.out);
    EXPECT_EQ("", r.err);
}

// The nestflow child is the copy in the built-in folder, which has no
// settings beside it; the spawnflow child is the root's pipe, which has. Both
// read the file their parent read: the one beside the parent, or one that
// DUCTORA_REGISTRY names by a relative name and whose separator is '!'.
TEST_F(MovedInstall, ChildPipesReadTheFileOfTheirParent)
{
    std::string other = ductest::DefaultRegistry(root + "/");
    other.replace(other.find("\"StageSep\"=\"|\""), 14, "\"StageSep\"=\"!\"");
    box.WriteFile("other.reg", other);

    for (char sep : {'|', '!'}) {
        SCOPED_TRACE(std::string("separator ") + sep);
        if (sep == '!')
            box.SetEnv("DUCTORA_REGISTRY", "other.reg");
        box.WriteFile("nested.rex", std::string("address RXPIPE\n'READTO rec'\n") +
                                        "'PIPE literal ,&INSTALLPATH, " + sep + " var p'\n'OUTPUT 0' rc p\nexit 0\n");
        box.WriteFile("spawned.rex", SayInstallPath("spawned", sep));
        const std::string s(1, sep);
        RunResult r = box.Run("address RXPIPE\n'PIPE literal /x/ " + s + " nestflow nested.rex " + s +
                              " var n'\nsay 'nestflow' rc n\n'PIPE literal /a/ " + s + " spawnflow spawned.rex'\n" +
                              "say 'spawnflow' rc\n");
        EXPECT_EQ(0, r.exitCode) << r.err;
        EXPECT_EQ("nestflow 0 0 " + root + "\nspawned 0 " + root + "\nspawnflow 0\n", r.out);
        EXPECT_EQ("", r.err);
    }
}

// The settings line is the first of the command's messages, once, and the
// 1000 messages after it keep their text.
void ExpectRefusal(Sandbox& box, const std::string& line, int rc)
{
    ductest::PipeRun run = ductest::RunPipe(box, "literal /x/ | hole");
    EXPECT_EQ(1000, run.rc) << run.result.out << run.result.err;
    // The message lines, without the date and time each begins with
    // ("dd/mm/yyyy hh:mm:ss "); the interpreter's trace of the command follows them.
    std::vector<std::string> lines;
    for (const std::string& l : Lines(run.result.err))
        if (l.compare(std::min<size_t>(l.size(), 20), 6, "PIPE: ") == 0)
            lines.push_back(l.substr(20));
    ASSERT_EQ(6u, lines.size()) << run.result.err;
    EXPECT_EQ(line, lines[0]);
    const std::string key = "'HKEY_LOCAL_MACHINE\\SOFTWARE\\Kestrune\\Ductora\\";
    const std::string head = "PIPE: Error 1000: Rc: " + std::to_string(rc) +
                             ", Missing, invalid or empty registry entry, for: " + key;
    EXPECT_EQ(head + "Install\\Root'.", lines[1]);
    EXPECT_EQ(head + "Settings\\Monitor'.", lines[5]);
}

TEST_F(MovedInstall, AFileThatCannotBeUsedIsNamedWithTheReason)
{
    {
        SCOPED_TRACE("named by the variable, missing");
        box.SetEnv("DUCTORA_REGISTRY", box.Path("nosuch.reg"));
        ExpectRefusal(box, "PIPE: Settings file named by DUCTORA_REGISTRY: '" + box.Path("nosuch.reg") + "' is missing.",
                      2);
        box.UnsetEnv("DUCTORA_REGISTRY");
    }
    {
        SCOPED_TRACE("beside the program, writable by the group (umask 002)");
        ASSERT_EQ(0, chmod(Settings().c_str(), 0664));
        ExpectRefusal(box,
                      "PIPE: Settings file beside the program: '" + Settings() +
                          "' is refused: writable by group or others (mode 0664).",
                      5);
        ASSERT_EQ(0, chmod(Settings().c_str(), 0644));
    }
    {
        SCOPED_TRACE("beside the program, not a regular file");
        fs::rename(Settings(), Settings() + ".saved");
        fs::create_directory(Settings());
        ExpectRefusal(box, "PIPE: Settings file beside the program: '" + Settings() + "' is refused: not a regular file.",
                      5);
        fs::remove(Settings());
    }
    struct stat st;
    if (stat("/etc/ductora/ductora.reg", &st) == 0) {
        GTEST_SKIP() << "this machine has settings of its own in /etc/ductora";
    }
    SCOPED_TRACE("none beside the program: the system's, missing");
    ExpectRefusal(box,
                  "PIPE: Settings file of the system (DUCTORA_REGISTRY is not set, and no ductora.reg is beside '" +
                      root + "/pipe'): '/etc/ductora/ductora.reg' is missing.",
                  2);
}

TEST_F(MovedInstall, AFileOfAnotherUserIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give the file away";
    ASSERT_EQ(0, chown(Settings().c_str(), 65534, 65534));
    ExpectRefusal(box,
                  "PIPE: Settings file beside the program: '" + Settings() +
                      "' is refused: owned by another user (uid 65534).",
                  5);
}

}  // namespace
