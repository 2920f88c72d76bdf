// The install root a user gets: both copies of pipe, the plug-in folders and the
// settings file that names the root.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "tests/harness/pipe_runner.h"

namespace {

bool IsDir(const std::string& p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsExecutable(const std::string& p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR);
}

TEST(InstallLayout, FoldersAndPrograms)
{
    std::string root = ductest::TestRoot();
    EXPECT_TRUE(IsExecutable(root + "pipe"));
    EXPECT_TRUE(IsExecutable(root + "LoadLib/Builtin/Debug/pipe"));
    EXPECT_TRUE(IsDir(root + "LoadLib/User/Debug"));
    EXPECT_TRUE(IsDir(root + "LoadLib/User/Release"));
    // Test plug-ins go to the test root's user folder, never to the built-in one.
    struct stat st;
    EXPECT_EQ(0, stat((root + "LoadLib/User/Debug/probe.so").c_str(), &st));
    EXPECT_NE(0, stat((root + "LoadLib/Builtin/Debug/probe.so").c_str(), &st));
}

TEST(InstallLayout, RegistryNamesTheRoot)
{
    std::string root = ductest::TestRoot();
    std::ifstream f(root + "ductora.reg");
    ASSERT_TRUE(f.good());
    std::stringstream text;
    text << f.rdbuf();
    std::string reg = text.str();
    EXPECT_EQ(0u, reg.find("REGEDIT4\n"));
    EXPECT_NE(std::string::npos, reg.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kestrune\\Ductora\\Install]"));
    EXPECT_NE(std::string::npos, reg.find("\"Root\"=\"" + root + "\""));
    EXPECT_EQ('/', root.back());
    EXPECT_NE(std::string::npos, reg.find("\"StageSep\"=\"|\""));
    EXPECT_NE(std::string::npos, reg.find("\"Regex\"=dword:00000003"));
    EXPECT_NE(std::string::npos, reg.find("\"MaxRecLength\"=dword:00010000"));
    EXPECT_NE(std::string::npos, reg.find("\"Monitor\"=dword:00000001"));
    // The file decides which libraries load: nobody else may write it.
    struct stat st;
    ASSERT_EQ(0, stat((root + "ductora.reg").c_str(), &st));
    EXPECT_EQ(0, st.st_mode & 022);
}

TEST(InstallLayout, BothCopiesOfPipeStart)
{
    ductest::Sandbox box;
    auto top = box.RunArgs({"-v"});
    EXPECT_EQ(0, top.exitCode) << top.err;
    EXPECT_NE(std::string::npos, top.out.find("REXX-Regina")) << top.out;
    box.SetPipe(ductest::TestRoot() + "LoadLib/Builtin/Debug/pipe");
    auto nested = box.RunArgs({"-v"});
    EXPECT_EQ(0, nested.exitCode) << nested.err;
    EXPECT_EQ(top.out, nested.out);
}

TEST(Harness, PseudoTerminalShowsOutput)
{
    ductest::Sandbox box;
    auto r = box.RunPtyArgs({"-v"}, {});
    EXPECT_EQ(0, r.exitCode);
    EXPECT_FALSE(r.timedOut);
    EXPECT_NE(std::string::npos, r.out.find("REXX-Regina")) << r.out;
}

}  // namespace
