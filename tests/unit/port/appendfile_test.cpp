#include "port/appendfile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/unit/tempfolder.h"

namespace {

using port::AppendFile;
using port::ShareMode;
using AppendFileTest = port_test::DiskFolder;

TEST_F(AppendFileTest, AppendsInOrderAcrossTheBuffer)
{
    Write("f", "old");
    AppendFile file;
    ASSERT_EQ(0, file.Open(Path("f"), ShareMode::kDenyReadWrite));
    std::string expected = "old";
    for (int i = 0; i < 5000; ++i) {
        std::string piece(1, '\n');
        piece += std::to_string(i);
        piece.append(static_cast<size_t>(i % 50), 'x');
        ASSERT_EQ(0, file.Write(piece));
        expected += piece;
    }
    std::string big(200000, 'b');  // larger than the buffer: written through
    ASSERT_EQ(0, file.Write(big));
    expected += big;
    // Others are kept off while it is open.
    int other = -1;
    EXPECT_EQ(port::kSharingViolation, port::OpenShared(Path("f"), O_RDONLY, ShareMode::kDenyWrite, other));
    EXPECT_EQ(0, file.Close());
    EXPECT_EQ(expected, Read("f"));

    ASSERT_EQ(0, file.Open(Path("new"), ShareMode::kDenyReadWrite, 0600));
    EXPECT_EQ(0, file.Write("n"));
    EXPECT_EQ(0, file.Close());
    EXPECT_EQ("n", Read("new"));
}

TEST_F(AppendFileTest, RefusesWhatIsNoRegularFile)
{
    ASSERT_EQ(0, mkdir(Path("d").c_str(), 0755));
    ASSERT_EQ(0, mkfifo(Path("p").c_str(), 0644));
    AppendFile file;
    EXPECT_EQ(EISDIR, file.Open(Path("d"), ShareMode::kDenyReadWrite));
    // No reader: a blocking open would hang; the FIFO is refused either way.
    int error = file.Open(Path("p"), ShareMode::kDenyReadWrite);
    EXPECT_TRUE(error == ENXIO || error == EINVAL) << error;
    EXPECT_FALSE(file.IsOpen());
}

TEST_F(AppendFileTest, AFailedWriteIsKeptAndReportedByClose)
{
    void (*old)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit saved;
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &saved));
    struct rlimit lower = saved;
    lower.rlim_cur = 1000;
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &lower));
    AppendFile file;
    int opened = file.Open(Path("f"), ShareMode::kDenyReadWrite);
    int first = file.Write(std::string(500, 'a'));   // buffered
    int second = file.Write(std::string(AppendFile::kBufferSize, 'b'));  // written through: fails
    int third = file.Write("c");
    int closed = file.Close();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old);
    EXPECT_EQ(0, opened);
    EXPECT_EQ(0, first);
    EXPECT_EQ(EFBIG, second);
    EXPECT_EQ(EFBIG, third);
    EXPECT_EQ(EFBIG, closed);
}

}  // namespace
