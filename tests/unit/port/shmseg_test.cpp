#include "port/shmseg.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

#include "private_dir_fixture.h"

namespace {

using port::OpenMode;
using port_test::Channel;
using port_test::ForkChild;
using port_test::KillChild;
using port_test::PrivateDirTest;
using port_test::WaitChild;

class SharedSegmentTest : public PrivateDirTest {};

TEST_F(SharedSegmentTest, OpenerNeedsTheSizeItExpects)
{
    port::SharedSegment creator;
    ASSERT_EQ(creator.Open("Local\\TraceSharedSeg-00000001", OpenMode::kCreateOrOpen, 256), 0);
    EXPECT_TRUE(creator.Created());
    EXPECT_EQ(creator.Size(), 256u);

    struct SizeCase {
        OpenMode mode;
        size_t size;
        int expected;
    };
    const SizeCase cases[] = {
        {OpenMode::kOpenExisting, 512, EINVAL},
        {OpenMode::kOpenExisting, 257, EINVAL},
        {OpenMode::kCreateOrOpen, 512, EINVAL},
        {OpenMode::kOpenExisting, 256, 0},
        {OpenMode::kOpenExisting, 100, 0},
        {OpenMode::kOpenExisting, 0, 0},
        {OpenMode::kCreateOrOpen, 256, 0},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.size);
        port::SharedSegment opener;
        EXPECT_EQ(opener.Open("Local\\TraceSharedSeg-00000001", c.mode, c.size), c.expected);
        EXPECT_EQ(opener.IsOpen(), c.expected == 0);
        if (c.expected == 0) {
            EXPECT_FALSE(opener.Created());
            EXPECT_EQ(opener.Size(), 256u);  // mapped whole
        }
    }
    port::SharedSegment empty;
    EXPECT_EQ(empty.Open("Z", OpenMode::kCreateOrOpen, 0), EINVAL);
}

TEST_F(SharedSegmentTest, BytesWrittenInOneProcessAreReadInAnother)
{
    port::SharedSegment segment;
    ASSERT_EQ(segment.Open("Local\\NESTFLOWOUTSharedSeg-01234", OpenMode::kCreateFresh, 64), 0);
    EXPECT_EQ(segment.ReadText(0), "");  // a new segment is zero-filled
    pid_t child = ForkChild([] {
        port::SharedSegment mine;
        if (mine.Open("Local\\NESTFLOWOUTSharedSeg-01234", OpenMode::kOpenExisting, 64) != 0)
            return 1;
        const char record[] = "0000000001hello";
        return mine.CopyIn(0, record, sizeof record) ? 0 : 2;
    });
    ASSERT_GT(child, 0);
    ASSERT_EQ(WaitChild(child), 0);
    EXPECT_EQ(segment.ReadText(0), "0000000001hello");
    EXPECT_EQ(segment.ReadText(10), "hello");
}

TEST_F(SharedSegmentTest, CopiesStopAtTheSegmentsEnd)
{
    port::SharedSegment segment;
    ASSERT_EQ(segment.Open("S", OpenMode::kCreateOrOpen, 16), 0);
    std::memset(segment.Data(), 'x', segment.Size());  // no NUL anywhere
    EXPECT_EQ(segment.ReadText(0), std::string(16, 'x'));
    EXPECT_EQ(segment.ReadText(13), "xxx");
    EXPECT_EQ(segment.ReadText(16), "");
    EXPECT_EQ(segment.ReadText(1000), "");

    char out[32] = {};
    EXPECT_EQ(segment.CopyOut(12, out, sizeof out), 4u);
    EXPECT_EQ(segment.CopyOut(16, out, sizeof out), 0u);
    EXPECT_EQ(segment.CopyOut(0, out, 5), 5u);

    EXPECT_FALSE(segment.CopyIn(10, "abcdefg", 7));  // one past the end
    EXPECT_EQ(segment.ReadText(10), "xxxxxx");       // nothing written
    EXPECT_FALSE(segment.CopyIn(17, "", 0));
    EXPECT_TRUE(segment.CopyIn(9, "abcdefg", 7));
    EXPECT_EQ(segment.ReadText(9), "abcdefg");
    EXPECT_TRUE(segment.CopyIn(16, "", 0));
}

TEST_F(SharedSegmentTest, SegmentVanishesWithItsLastHolder)
{
    port::SharedSegment opener;
    {
        port::SharedSegment creator;
        ASSERT_EQ(creator.Open("Local\\NESTFLOWINSharedSeg-01234", OpenMode::kCreateOrOpen, 32), 0);
        ASSERT_TRUE(creator.CopyIn(0, "rec", 4));
        ASSERT_EQ(opener.Open("Local\\NESTFLOWINSharedSeg-01234", OpenMode::kOpenExisting, 32), 0);
    }
    EXPECT_EQ(opener.ReadText(0), "rec");  // the creator's end leaves it to the opener
    opener.Close();
    port::SharedSegment late;
    EXPECT_EQ(late.Open("Local\\NESTFLOWINSharedSeg-01234", OpenMode::kOpenExisting, 32), ENOENT);
}

TEST_F(SharedSegmentTest, KilledCreatorsSegmentIsAbsentAndNotReused)
{
    Channel ready;
    pid_t child = ForkChild([&] {
        port::SharedSegment mine;
        if (mine.Open("T", OpenMode::kCreateOrOpen, 32) != 0 || !mine.CopyIn(0, "old", 4))
            return 1;
        ready.Send('R');
        pause();
        return 0;
    });
    ASSERT_GT(child, 0);
    ASSERT_EQ(ready.Receive(), 'R');
    KillChild(child);

    port::SharedSegment segment;
    EXPECT_EQ(segment.Open("T", OpenMode::kOpenExisting, 32), ENOENT);
    ASSERT_EQ(segment.Open("T", OpenMode::kCreateOrOpen, 32), 0);
    EXPECT_TRUE(segment.Created());
    EXPECT_EQ(segment.ReadText(0), "");
}

}  // namespace
