// The console's trace segment: made with its counters at zero, joined by a
// later command with its counters kept, and refused with 1031 when the
// command holds none.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/stagemanager.h"
#include "tests/unit/tempfolder.h"

namespace {

class TraceSegment : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_folder.Path().empty());
        setenv("XDG_RUNTIME_DIR", m_folder.Path().c_str(), 1);
    }
    port_test::ScopedFolder m_folder{"tracesegment"};
};

TEST_F(TraceSegment, MadeAtZeroThenJoinedWithItsCounters)
{
    CStageManager first;
    ASSERT_TRUE(first.OpenTraceSegment());
    int count = -5, sequence = -5;
    ASSERT_TRUE(first.ReadTraceSegment(&count, &sequence));
    EXPECT_EQ(0, count);
    EXPECT_EQ(0, sequence);
    ASSERT_TRUE(first.WriteTraceSegment(-1, 1234567));
    {
        // Another command on the console keeps what it finds.
        CStageManager second;
        ASSERT_TRUE(second.OpenTraceSegment());
        ASSERT_TRUE(second.ReadTraceSegment(&count, &sequence));
        EXPECT_EQ(-1, count);
        EXPECT_EQ(1234567, sequence);
        // A shorter text leaves the older one's tail behind, which is ignored.
        ASSERT_TRUE(second.WriteTraceSegment(2, 9));
    }
    ASSERT_TRUE(first.ReadTraceSegment(&count, &sequence));
    EXPECT_EQ(2, count);
    EXPECT_EQ(9, sequence);
    EXPECT_EQ(0u, first.GetReturnCode());
}

TEST_F(TraceSegment, GoneWithItsLastHolder)
{
    {
        CStageManager first;
        ASSERT_TRUE(first.OpenTraceSegment());
        ASSERT_TRUE(first.WriteTraceSegment(4, 40));
    }
    CStageManager later;
    ASSERT_TRUE(later.OpenTraceSegment());
    int count = -5, sequence = -5;
    ASSERT_TRUE(later.ReadTraceSegment(&count, &sequence));
    EXPECT_EQ(0, count);
    EXPECT_EQ(0, sequence);
}

TEST_F(TraceSegment, WithoutASegmentBothDirectionsFailWith1031)
{
    CStageManager m;
    m.SetTrace(true);
    int count = 0, sequence = 0;
    EXPECT_FALSE(m.ReadTraceSegment(&count, &sequence));
    EXPECT_EQ(1031u, m.GetReturnCode());
    // An error message switches tracing off.
    EXPECT_FALSE(m.IsTraceOn());
    m.ResetReturnCode();
    EXPECT_FALSE(m.WriteTraceSegment(0, 0));
    EXPECT_EQ(1031u, m.GetReturnCode());
}

}  // namespace
