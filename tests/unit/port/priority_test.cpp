#include "port/priority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "port/process.h"
#include "tests/unit/port/childtest.h"

namespace {

using namespace std::chrono_literals;

TEST(Priority, ValuesMapToNice)
{
    const int nice[][2] = {{1, -15}, {2, -10}, {3, -5}, {4, 0}, {5, 10}, {6, 19},
                           {0, 0},   {7, 0},   {-1, 0}};
    for (const auto& row : nice)
        EXPECT_EQ(port::NiceForPriority(row[0]), row[1]) << "PRIORITY " << row[0];
}

TEST(Priority, EveryValueAppliesWithTheRight)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "raising the priority needs root";
    for (int p : {6, 5, 4, 3, 2, 1, 4}) {
        EXPECT_TRUE(port::ApplyPriority(p)) << p;
        EXPECT_EQ(port::CurrentNice(), port::NiceForPriority(p)) << p;
    }
    const int before = port::CurrentNice();
    EXPECT_TRUE(port::ApplyPriority(0)) << "0 leaves the priority as it is";
    EXPECT_EQ(port::CurrentNice(), before);
    EXPECT_FALSE(port::ApplyPriority(7));
    EXPECT_EQ(port::CurrentNice(), before);
}

// Threads alive at the time take the value too; later threads and children inherit it.
TEST(Priority, ReachesOtherThreadsLaterThreadsAndChildren)
{
    if (port::CurrentNice() > 10)
        GTEST_SKIP() << "already below PRIORITY 5";
    std::promise<void> applied;
    std::promise<int> earlierNice;
    std::thread earlier([&] {
        if (applied.get_future().wait_for(10s) == std::future_status::ready)
            earlierNice.set_value(port::CurrentNice());
        else
            earlierNice.set_value(-100);
    });
    ASSERT_TRUE(port::ApplyPriority(5));
    applied.set_value();
    auto earlierResult = earlierNice.get_future();
    ASSERT_EQ(earlierResult.wait_for(10s), std::future_status::ready);
    earlier.join();
    EXPECT_EQ(earlierResult.get(), 10);

    auto later = std::async(std::launch::async, [] { return port::CurrentNice(); });
    ASSERT_EQ(later.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(later.get(), 10);

    port::ChildProcess child;
    port::StartError error;
    port::ProcessOptions options;
    options.argv = {"/bin/sh", "-c", "[ \"$(nice)\" = 10 ] && exit 7; exit 1"};
    ASSERT_TRUE(child.Start(options, nullptr, error));
    ASSERT_TRUE(child.WaitFor(10s));
    EXPECT_EQ(child.Reap(), 7);
    if (geteuid() == 0)
        port::ApplyPriority(4);
}

// Without the right to raise, a raise is refused and nothing changes, while
// lowering the priority still works.
TEST(Priority, RefusedRaiseIsReportedAndChangesNothing)
{
    pid_t helper = fork();
    ASSERT_GE(helper, 0);
    if (helper == 0) {
        if (!port::ApplyPriority(5))
            _exit(80);
        if (geteuid() == 0 && setuid(65534) != 0)  // drops every capability
            _exit(81);
        if (port::ApplyPriority(1))
            _exit(82);
        if (port::CurrentNice() != 10)
            _exit(83);
        if (!port::ApplyPriority(6) || port::CurrentNice() != 19)
            _exit(84);
        _exit(0);
    }
    int status = childtest::WaitPidFor(helper, 10s);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "80: PRIORITY 5 not applied, 81: no setuid, "
                                         "82: a raise was not refused, 83: refused raise changed "
                                         "the value, 84: lowering failed";
}

}  // namespace
