// The error pause: a program that ends with a nonzero exit code waits for a
// key before its console goes away, unless there is no terminal.
#include <gtest/gtest.h>

#include <string>

#include "tests/harness/pipe_runner.h"

namespace {

using ductest::Has;

using ductest::Sandbox;

TEST(HostPause, ShownUnderATerminalAndAnsweredByOneKey)
{
    struct Case {
        const char* program;
        int code;
    } cases[] = {{"exit 3\n", 3}, {"x = 'a' + 1\n", 255}, {"exit 256\n", 255}};
    for (const auto& c : cases) {
        Sandbox box;
        auto r = box.RunPty(c.program, {{"Error exit - press enter!", "x", true}});
        SCOPED_TRACE(c.program);
        EXPECT_FALSE(r.timedOut) << r.out;
        EXPECT_EQ(c.code, r.exitCode) << r.out;
        // The key is read without echo.
        std::string after = r.out.substr(r.out.find("press enter!") + 12);
        EXPECT_FALSE(Has(after, "x")) << r.out;
    }
}

TEST(HostPause, NotShownForSuccessUsageOrWithoutTerminal)
{
    Sandbox box;
    auto ok = box.RunPty("exit 0\n", {});
    EXPECT_EQ(0, ok.exitCode);
    EXPECT_FALSE(Has(ok.out, "Error exit")) << ok.out;

    auto usage = box.RunPtyArgs({}, {});
    EXPECT_EQ(255, usage.exitCode);
    EXPECT_FALSE(Has(usage.out, "Error exit")) << usage.out;

    auto detached = box.Run("exit 3\n");
    EXPECT_EQ(3, detached.exitCode);
    EXPECT_FALSE(detached.timedOut);
    EXPECT_FALSE(Has(detached.err, "Error exit")) << detached.err;
}

TEST(HostPause, ReportReachesTheTerminalBeforeThePause)
{
    Sandbox box;
    auto r = box.RunPty("say 'hi'\naddress RXPIPE 'nosuch'\nsay 'no'\n", {{"Error exit - press enter!", " ", true}});
    EXPECT_EQ(255, r.exitCode) << r.out;
    size_t report = r.out.find("Unrecognised command: nosuch.");
    ASSERT_NE(std::string::npos, report) << r.out;
    EXPECT_LT(r.out.find("hi"), report);
    EXPECT_LT(report, r.out.find("Error exit - press enter!"));
}

}  // namespace
