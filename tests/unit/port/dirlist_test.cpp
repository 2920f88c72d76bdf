#include "port/dirlist.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/unit/tempfolder.h"

namespace {

using DirListTest = port_test::DiskFolder;

TEST_F(DirListTest, NamesComeInByteOrderWithoutDotEntries)
{
    for (const char* name : {"b", "B", "a b", ".dot", "\xc3\xa9t\xc3\xa9", "10", "9"})
        Write(name, "");
    ASSERT_EQ(0, mkdir(Path("sub").c_str(), 0755));
    std::vector<std::string> names{"left over"};
    ASSERT_EQ(0, port::ReadFolderNames(Path(""), names));
    EXPECT_EQ((std::vector<std::string>{".dot", "10", "9", "B", "a b", "b", "sub", "\xc3\xa9t\xc3\xa9"}), names);
}

TEST_F(DirListTest, AFolderThatCannotBeReadGivesItsErrorAndNoNames)
{
    Write("file", "x");
    std::vector<std::string> names{"left over"};
    EXPECT_EQ(ENOENT, port::ReadFolderNames(Path("missing"), names));
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(ENOTDIR, port::ReadFolderNames(Path("file"), names));
}

TEST_F(DirListTest, FactsOfFilesFoldersAndLinks)
{
    Write("five", "12345");
    Write("ro", "");
    ASSERT_EQ(0, chmod(Path("ro").c_str(), 0444));
    ASSERT_EQ(0, mkdir(Path("dir").c_str(), 0755));
    ASSERT_EQ(0, symlink("dir", Path("todir").c_str()));
    ASSERT_EQ(0, symlink("five", Path("tofive").c_str()));
    ASSERT_EQ(0, symlink("nowhere", Path("dangling").c_str()));
    ASSERT_EQ(0, symlink("self", Path("self").c_str()));

    port::FileFacts five, ro, dir, todir, tofive, dangling, self;
    ASSERT_EQ(0, port::GetFileFacts(Path("five"), five));
    EXPECT_FALSE(five.folder);
    EXPECT_EQ(5u, five.size);
    EXPECT_FALSE(five.readOnly);
    EXPECT_GE(five.year, 2000);
    ASSERT_EQ(0, port::GetFileFacts(Path("ro"), ro));
    EXPECT_TRUE(ro.readOnly);
    ASSERT_EQ(0, port::GetFileFacts(Path("dir"), dir));
    EXPECT_TRUE(dir.folder);
    // A link is what it names: the same folder, the same file.
    ASSERT_EQ(0, port::GetFileFacts(Path("todir"), todir));
    EXPECT_TRUE(todir.folder);
    EXPECT_EQ(dir.device, todir.device);
    EXPECT_EQ(dir.inode, todir.inode);
    ASSERT_EQ(0, port::GetFileFacts(Path("tofive"), tofive));
    EXPECT_EQ(5u, tofive.size);
    EXPECT_EQ(five.inode, tofive.inode);
    EXPECT_NE(five.inode, dir.inode);
    // A link to nothing is the link: its size is its text's.
    ASSERT_EQ(0, port::GetFileFacts(Path("dangling"), dangling));
    EXPECT_FALSE(dangling.folder);
    EXPECT_EQ(7u, dangling.size);
    ASSERT_EQ(0, port::GetFileFacts(Path("self"), self));
    EXPECT_EQ(4u, self.size);

    port::FileFacts none;
    EXPECT_EQ(ENOENT, port::GetFileFacts(Path("missing"), none));
    EXPECT_EQ(ENOTDIR, port::GetFileFacts(Path("five/x"), none));
}

}  // namespace
