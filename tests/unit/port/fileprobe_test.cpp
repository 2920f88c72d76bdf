#include "port/fileprobe.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <unistd.h>

#include "tests/unit/tempfolder.h"

namespace {

using FileProbeTest = port_test::DiskFolder;

TEST_F(FileProbeTest, CreatesOnlyWhatIsAbsentAndLeavesNothing)
{
    int removeError = -1;
    EXPECT_EQ(0, port::ProbeCreate(Path("new"), removeError));
    EXPECT_EQ(0, removeError);
    EXPECT_FALSE(Exists("new"));

    // Something of that name is never opened for writing, emptied or removed.
    Write("old", "content");
    EXPECT_EQ(EEXIST, port::ProbeCreate(Path("old"), removeError));
    EXPECT_EQ(0, removeError);
    EXPECT_EQ("content", Read("old"));
    ASSERT_EQ(0, symlink("nowhere", Path("link").c_str()));
    EXPECT_EQ(EEXIST, port::ProbeCreate(Path("link"), removeError));
    EXPECT_TRUE(Exists("link"));

    EXPECT_EQ(ENOENT, port::ProbeCreate(Path("no/such"), removeError));
}

TEST_F(FileProbeTest, RemoveFile)
{
    Write("f", "x");
    EXPECT_EQ(0, port::RemoveFile(Path("f")));
    EXPECT_FALSE(Exists("f"));
    EXPECT_EQ(ENOENT, port::RemoveFile(Path("f")));
}

}  // namespace
