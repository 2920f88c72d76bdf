// The record exchange between a Nestflow stage and its child, with the two
// sides in two processes: the test is the stage, a forked child the program.
#include "engine/nestflowlink.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

#include "../port/private_dir_fixture.h"
#include "port/holder.h"

namespace {

using namespace std::chrono_literals;
using port::WaitStatus;
using port_test::Channel;
using port_test::PidFd;
using port_test::WaitChild;

constexpr size_t kSegmentSize = 65;  // records of up to 64 bytes in, 54 out

// A child held until the stage side has made its objects, then running `body`.
class LinkTest : public port_test::PrivateDirTest {
protected:
    void Start(const std::function<int()>& body)
    {
        child_ = port_test::ForkChild([this, body] {
            if (go_.Receive() != 'G')
                return 99;
            return body();
        });
        ASSERT_GT(child_, 0);
        pidfd_ = PidFd(child_);
        ASSERT_GE(pidfd_, 0);
        std::string failed;
        ASSERT_EQ(link_->CreateSegments(child_, kSegmentSize, &failed), 0) << failed;
        ASSERT_EQ(link_->CreateEvents(&failed), 0) << failed;
        ASSERT_EQ(marker_.Create(ductora::NestflowSubcallMarkerName(child_)), 0);
        ASSERT_TRUE(go_.Send('G'));
    }
    void TearDown() override
    {
        if (pidfd_ >= 0)
            close(pidfd_);
        port_test::PrivateDirTest::TearDown();
    }
    bool InReadSet()
    {
        port::XEvent event;
        bool set = false;
        return event.Open(ductora::NestflowInReadName(child_), port::OpenMode::kOpenExisting) == 0
               && event.IsSet(set) == 0 && set;
    }

    Channel go_;
    Channel back_;  // from the child, where a step must be seen in order
    pid_t child_ = -1;
    int pidfd_ = -1;
    std::unique_ptr<ductora::CNestflowLink> link_ = std::make_unique<ductora::CNestflowLink>();
    port::Marker marker_;
};

// The child's checks: the number of the first that failed, else 0.
struct Steps {
    int failed = 0;
    int step = 0;
    void Check(bool ok)
    {
        ++step;
        if (!ok && failed == 0)
            failed = step;
    }
};

TEST_F(LinkTest, RecordsPassBothWaysOneAtATime)
{
    Start([this] {
        Steps s;
        s.Check(ductora::IsNestflowChild());
        std::string record;
        while (ductora::NestflowRead(&record) == ductora::kNestflowOk)
            s.Check(ductora::NestflowWrite(record == "b" ? 1 : 0, "<" + record + ">") == ductora::kNestflowOk);
        s.Check(ductora::NestflowWrite(7, "done") == ductora::kNestflowOk);
        back_.Send('E');
        return s.failed;
    });
    std::string record;
    long stream = -1;
    for (std::string in : {"a", "b", ""}) {
        ASSERT_EQ(link_->Offer(in), 0);
        ASSERT_EQ(link_->AwaitConsumed(pidfd_), WaitStatus::kSet);
        EXPECT_FALSE(InReadSet());  // reset once seen
        ASSERT_EQ(link_->AwaitWritten(pidfd_), WaitStatus::kSet);
        ASSERT_EQ(link_->Take(&stream, &record), 0);
        EXPECT_EQ(record, "<" + in + ">");
        EXPECT_EQ(stream, in == "b" ? 1 : 0);
        link_->Acknowledge();
    }
    link_->EndInput();
    ASSERT_EQ(link_->AwaitWritten(pidfd_), WaitStatus::kSet);
    {
        // The OUT layout: ten digits, the record, a NUL.
        port::SharedSegment out;
        ASSERT_EQ(out.Open(link_->OutSegmentName(), port::OpenMode::kOpenExisting, 0), 0);
        EXPECT_EQ(std::string(out.Data(), 15), std::string("0000000007done\0", 15));
    }
    ASSERT_EQ(link_->Take(&stream, &record), 0);
    EXPECT_EQ(stream, 7);
    EXPECT_EQ(record, "done");
    link_->Acknowledge();
    EXPECT_EQ(back_.Receive(), 'E');
    EXPECT_EQ(WaitChild(child_), 0);
}

TEST_F(LinkTest, PeekLeavesTheRecordPendingUntilARead)
{
    Start([this] {
        Steps s;
        std::string first, second, third;
        s.Check(ductora::NestflowPeek(&first) == ductora::kNestflowOk);
        s.Check(ductora::NestflowPeek(&second) == ductora::kNestflowOk);
        s.Check(first == "one" && second == "one");
        back_.Send('P');
        if (go_.Receive() != 'R')
            return 90;
        s.Check(ductora::NestflowRead(nullptr) == ductora::kNestflowOk);
        s.Check(ductora::NestflowPeek(&third) == ductora::kNestflowOk && third == "two");
        s.Check(ductora::NestflowRead(&third) == ductora::kNestflowOk && third == "two");
        // Alive until the stage has seen the read: its wait reports a child's end first.
        s.Check(go_.Receive() == 'Q');
        return s.failed;
    });
    ASSERT_EQ(link_->Offer("one"), 0);
    ASSERT_EQ(back_.Receive(), 'P');
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(InReadSet());  // two peeks consumed nothing
    ASSERT_TRUE(go_.Send('R'));
    ASSERT_EQ(link_->AwaitConsumed(pidfd_), WaitStatus::kSet);
    ASSERT_EQ(link_->Offer("two"), 0);
    ASSERT_EQ(link_->AwaitConsumed(pidfd_), WaitStatus::kSet);
    ASSERT_TRUE(go_.Send('Q'));
    EXPECT_EQ(WaitChild(child_), 0);
}

TEST_F(LinkTest, EndOfInputEndsEveryLaterCallAtOnce)
{
    Start([] {
        Steps s;
        std::string record = "kept";
        s.Check(ductora::NestflowRead(&record) == ductora::kNestflowEnd && record == "kept");
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 3; ++i) {
            s.Check(ductora::NestflowRead(&record) == ductora::kNestflowEnd);
            s.Check(ductora::NestflowPeek(&record) == ductora::kNestflowEnd);
        }
        s.Check(std::chrono::steady_clock::now() - start < 2s);
        return s.failed;
    });
    link_->EndInput();
    EXPECT_EQ(WaitChild(child_), 0);
}

TEST_F(LinkTest, AWriterWaitingWhenTheStageTakesNoMoreSeesTheEnd)
{
    Start([] {
        Steps s;
        s.Check(ductora::NestflowWrite(0, "first") == ductora::kNestflowEnd);
        s.Check(ductora::NestflowWrite(0, "later") == ductora::kNestflowEnd);
        return s.failed;
    });
    ASSERT_EQ(link_->AwaitWritten(pidfd_), WaitStatus::kSet);
    link_->EndOutput();
    EXPECT_EQ(WaitChild(child_), 0);
}

TEST_F(LinkTest, ARecordTooLongForTheOutSegmentIsRefusedWhole)
{
    Start([] {
        Steps s;
        size_t limit = 0;
        std::string fits(kSegmentSize - 11, 'x');
        s.Check(ductora::NestflowWrite(0, fits + "y", &limit) == ductora::kNestflowTooLong);
        s.Check(limit == fits.size());
        s.Check(ductora::NestflowWrite(-1, "r") == ductora::kNestflowBadStream);
        s.Check(ductora::NestflowWrite(2147483648L, "r") == ductora::kNestflowBadStream);
        s.Check(ductora::NestflowWrite(2147483647L, fits) == ductora::kNestflowOk);
        return s.failed;
    });
    // Only the record that fits arrives.
    ASSERT_EQ(link_->AwaitWritten(pidfd_), WaitStatus::kSet);
    long stream = 0;
    std::string record;
    ASSERT_EQ(link_->Take(&stream, &record), 0);
    EXPECT_EQ(stream, 2147483647L);
    EXPECT_EQ(record, std::string(kSegmentSize - 11, 'x'));
    link_->Acknowledge();
    EXPECT_EQ(WaitChild(child_), 0);
    EXPECT_EQ(link_->Offer(std::string(kSegmentSize, 'z')), EMSGSIZE);
}

TEST_F(LinkTest, EachSideNoticesThatItsPartnerIsGone)
{
    // The stage's waits end with the child.
    Start([] { return 0; });
    ASSERT_EQ(link_->Offer("r"), 0);
    EXPECT_EQ(link_->AwaitConsumed(pidfd_), WaitStatus::kChildEnded);
    EXPECT_EQ(link_->AwaitWritten(pidfd_), WaitStatus::kChildEnded);
    EXPECT_EQ(WaitChild(child_), 0);
}

TEST_F(LinkTest, AChildWhoseStageVanishedEndsInsteadOfWaiting)
{
    Start([this] {
        back_.Send('W');
        if (go_.Receive() != 'X')
            return 90;
        Steps s;
        std::string record;
        s.Check(ductora::NestflowRead(&record) == ductora::kNestflowEnd);
        s.Check(ductora::NestflowPeek(&record) == ductora::kNestflowEnd);
        s.Check(ductora::NestflowWrite(0, "r") == ductora::kNestflowEnd);
        return s.failed;
    });
    ASSERT_EQ(back_.Receive(), 'W');
    // A stage that went without ending either side: its objects go with it.
    link_.reset();
    ASSERT_TRUE(go_.Send('X'));
    EXPECT_EQ(WaitChild(child_), 0);
}

TEST_F(LinkTest, OnlyAMarkedProcessIsAChild)
{
    EXPECT_FALSE(ductora::IsNestflowChild());
    port::Marker mine;
    ASSERT_EQ(mine.Create(ductora::NestflowSubcallMarkerName(getpid())), 0);
    EXPECT_TRUE(ductora::IsNestflowChild());
    // Outside a Nestflow run every call ends at once.
    std::string record;
    EXPECT_EQ(ductora::NestflowRead(&record), ductora::kNestflowEnd);
    EXPECT_EQ(ductora::NestflowWrite(0, "r"), ductora::kNestflowEnd);
}

}  // namespace
