#include "port/blockfile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/unit/tempfolder.h"

namespace {

using port::BlockFile;
using port::ShareMode;
using BlockFileTest = port_test::DiskFolder;

TEST_F(BlockFileTest, ReadsForwardAndAtOffsets)
{
    std::string bytes;
    for (int i = 0; i < 100000; ++i)
        bytes += static_cast<char>(i * 7);
    Write("f", bytes);
    BlockFile file;
    ASSERT_EQ(0, file.Open(Path("f"), ShareMode::kDenyWrite, true));
    off_t size = 0;
    ASSERT_EQ(0, file.Size(size));
    EXPECT_EQ(100000, size);
    char block[65535];
    size_t got = 0;
    ASSERT_EQ(0, file.ReadAt(size - 65535, block, sizeof block, got));
    EXPECT_EQ(65535u, got);
    EXPECT_EQ(bytes.substr(100000 - 65535), std::string(block, got));
    // Past the end: what is there, then nothing.
    ASSERT_EQ(0, file.ReadAt(99990, block, 100, got));
    EXPECT_EQ(10u, got);

    // Size leaves the read position at the end; a fresh open reads forward
    // from the start.
    ASSERT_EQ(0, file.Open(Path("f"), ShareMode::kDenyWrite));
    std::string back;
    for (;;) {
        ASSERT_EQ(0, file.Read(block, sizeof block, got));
        if (got == 0)
            break;
        back.append(block, got);
    }
    EXPECT_EQ(bytes, back);
    EXPECT_EQ(0, file.Close());
    EXPECT_EQ(0, file.Close());
    EXPECT_EQ(EBADF, file.Read(block, 1, got));
}

TEST_F(BlockFileTest, RegularOnlyRefusesFoldersAndFifosWithoutWaiting)
{
    ASSERT_EQ(0, mkdir(Path("d").c_str(), 0755));
    ASSERT_EQ(0, mkfifo(Path("p").c_str(), 0644));
    BlockFile file;
    EXPECT_EQ(EISDIR, file.Open(Path("d"), ShareMode::kDenyWrite, true));
    // No writer holds the FIFO open: a blocking open would hang here.
    EXPECT_EQ(EINVAL, file.Open(Path("p"), ShareMode::kDenyWrite, true));
    EXPECT_EQ(ENOENT, file.Open(Path("absent"), ShareMode::kDenyWrite, true));
    EXPECT_FALSE(file.IsOpen());
    // Any kind: a folder opens, and reading it is the error.
    ASSERT_EQ(0, file.Open(Path("d"), ShareMode::kDenyWrite));
    char byte;
    size_t got = 0;
    EXPECT_EQ(EISDIR, file.Read(&byte, 1, got));
}

TEST_F(BlockFileTest, SharingModesAndThePipeThatCannotSeek)
{
    Write("f", "text");
    int other = -1;
    ASSERT_EQ(0, port::OpenShared(Path("f"), O_RDONLY, ShareMode::kDenyReadWrite, other));
    BlockFile file;
    EXPECT_EQ(port::kSharingViolation, file.Open(Path("f"), ShareMode::kDenyWrite, true));
    close(other);
    ASSERT_EQ(0, file.Open(Path("f"), ShareMode::kDenyWrite, true));
    BlockFile second;
    EXPECT_EQ(0, second.Open(Path("f"), ShareMode::kDenyWrite, true)) << "readers share";
    EXPECT_EQ(port::kSharingViolation, port::OpenShared(Path("f"), O_WRONLY, ShareMode::kDenyReadWrite, other));

    int ends[2];
    ASSERT_EQ(0, pipe(ends));
    BlockFile piped;
    ASSERT_EQ(0, piped.Open("/dev/fd/" + std::to_string(ends[0]), ShareMode::kDenyNone));
    off_t size = 0;
    EXPECT_EQ(ESPIPE, piped.Size(size));
    close(ends[0]);
    close(ends[1]);
}

}  // namespace
