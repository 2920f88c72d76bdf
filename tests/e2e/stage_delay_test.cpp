// delay through pipe: the payload each time form leaves, how long records are
// held (only ever a lower bound on the time, never an upper one that a busy
// machine could break), the first record's own rule, long waits that a stop
// ends at once, and the messages for a bad record.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include "tests/e2e/stage_table.h"

namespace {

using ductest::Has;
using ductest::PipeRun;
using ductest::RunPipe;
using ductest::Sandbox;
using ductest::WaitUntil;
using ductest::NetRun;
using ductest::RunNet;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The local time of day `ahead` seconds from now, as h:m:s.
std::string TimeOfDayIn(int ahead)
{
    const time_t at = time(nullptr) + ahead;
    std::tm local{};
    localtime_r(&at, &local);
    char text[16];
    std::snprintf(text, sizeof text, "%d:%d:%d", local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

TEST(DelayStage, EachTimeFormLeavesItsPayload)
{
    const stagetable::RecordCase cases[] = {
        // The payload begins right after the last number.
        {"", {"+0 a"}, {" a"}},
        {"", {"+0:0 two  blanks"}, {" two  blanks"}},
        {"", {"+0:0:0"}, {""}},
        {"", {"\t +0 lead"}, {" lead"}},
        // After MS the blanks are not part of the payload; MS in any case.
        {"", {"+0ms x"}, {"x"}},
        {"", {"+0Ms   x  "}, {"x  "}},
        {"", {"+0mS"}, {""}},
        {"", {"WAIT +0 w"}, {" w"}},
        {"", {"nowait +0:0 n"}, {" n"}},
        {"", {"NoWait +0ms m"}, {"m"}},
        // A word that only begins like a keyword is the time itself.
        {"", {"+0 WAIT"}, {" WAIT"}},
        // A time of day as the first record is written at once.
        {"", {"0 midnight"}, {" midnight"}},
        {"", {"23:59:59 late"}, {" late"}},
        {"", {"12:30 x", "+0 y", "+0ms z"}, {" x", " y", "z"}},
        // A record is never a format.
        {"", {"+0 %s%d%%"}, {" %s%d%%"}},
    };
    for (const stagetable::RecordCase& c : cases) {
        SCOPED_TRACE(c.in.front());
        NetRun n = RunNet("< in0 | delay | > out0", {c.in}, 1);
        EXPECT_EQ(0, n.rc) << n.err;
        EXPECT_EQ("", n.err);
        EXPECT_EQ(c.out, n.out[0]);
    }
}

TEST(DelayStage, RecordsAreHeldAtLeastTheirInterval)
{
    struct Case {
        ductest::Records records;
        ductest::Records output;
        double least;  // seconds
    } cases[] = {
        {{"+1 a", "+1 b"}, {" a", " b"}, 2.0},
        {{"+500ms x"}, {"x"}, 0.5},
        {{"+0:1 m", "WAIT +400MS n"}, {" m", "n"}, 1.4},
        // Only the first record's NOWAIT counts; the long interval is skipped.
        {{"NOWAIT +600 first", "+1 second"}, {" first", " second"}, 1.0},
        {{"nowait +1", "nowait +1 later"}, {"", " later"}, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.records.front());
        const Clock::time_point start = Clock::now();
        NetRun n = RunNet("< in0 | delay | > out0", {c.records}, 1);
        const double took = SecondsSince(start);
        EXPECT_EQ(0, n.rc) << n.err;
        EXPECT_EQ(c.output, n.out[0]);
        EXPECT_GE(took, c.least);
    }
}

TEST(DelayStage, ALaterTimeOfDayIsWaitedFor)
{
    // The first record passes at once; the second waits for a time some
    // seconds ahead on the local clock.
    const Clock::time_point start = Clock::now();
    const std::string soon = TimeOfDayIn(6);
    NetRun n = RunNet("< in0 | delay | > out0", {{"0 now", soon + " soon"}}, 1);
    const double took = SecondsSince(start);
    EXPECT_EQ(0, n.rc) << n.err;
    EXPECT_EQ(ductest::Records({" now", " soon"}), n.out[0]);
    EXPECT_GE(took, 5.0) << soon;
}

TEST(DelayStage, AFailingStageEndsALongWaitAtOnce)
{
    // Each second record would be held for hours (a time of day that has
    // just passed is tomorrow's): the failing stage ends the wait, the
    // record is not written and no message is given for the time.
    const std::string passed = TimeOfDayIn(-120);
    const std::string longWaits[] = {"+600 b", "+2:0:0 b", "+336:0:0 b", "+1209600000ms b", "+0:20160:0 b",
                                     passed + " b"};
    for (const std::string& second : longWaits) {
        SCOPED_TRACE(second);
        Sandbox box;
        box.WriteFile("in", "+0 a\n" + second);
        const Clock::time_point start = Clock::now();
        PipeRun run = RunPipe(box, "(end ?) < in | delay | sink FILE out ? script sleep 1000 ; rc 5");
        const double took = SecondsSince(start);
        EXPECT_EQ(5, run.rc) << run.result.err;
        EXPECT_FALSE(Has(run.result.err, "PIPE:")) << run.result.err;
        EXPECT_EQ(" a\n", box.ReadFile("out"));
        EXPECT_GE(took, 1.0);
        EXPECT_LT(took, 20.0);
    }
}

TEST(DelayStage, AnInterruptEndsTheWait)
{
    Sandbox box;
    box.WriteFile("in", "+0 a\n+600 b");
    PipeRun run;
    std::thread runner([&] { run = RunPipe(box, "(end ?) < in | delay | pass LOG log | sink FILE out ? gen 1 PIDFILE pid | sink"); });
    const bool waiting = WaitUntil([&] { return box.Exists("pid") && Has(box.ReadFile("pid"), "\n") && Has(box.ReadFile("log"), "peek  a"); },
                                   std::chrono::seconds(20));
    const Clock::time_point sent = Clock::now();
    if (waiting)
        kill(std::atoi(box.ReadFile("pid").c_str()), SIGINT);
    runner.join();
    ASSERT_TRUE(waiting) << run.result.err;
    EXPECT_LT(SecondsSince(sent), 10.0);
    EXPECT_FALSE(run.result.timedOut);
    EXPECT_EQ(3, run.rc) << run.result.out << run.result.err;
    EXPECT_EQ(" a\n", box.ReadFile("out"));
}

TEST(DelayStage, ABadRecordEndsTheStageAfterTheRecordsBeforeIt)
{
    Sandbox box;
    box.WriteFile("in", "+0 a\n+0ms b\n\n+0 c");
    PipeRun run = RunPipe(box, "< in | delay | sink FILE out");
    EXPECT_EQ(2065, run.rc) << run.result.err;
    EXPECT_TRUE(Has(run.result.err, "PIPE: Pipe(0),Stage(1),Type(DELAY): 2065RE: Stream: 0, Rec: 3, Null input record. Time delay or "
                                    "interval definition expected."))
        << run.result.err;
    EXPECT_EQ(" a\nb\n", box.ReadFile("out"));
}

TEST(DelayStage, BadTimesAreRefused)
{
    struct Case {
        const char* record;
        long long rc;
        const char* message;  // after the number and the record's place
    } cases[] = {
        {"   ", 2065, "Null input record. Time delay or interval definition expected."},
        {"WAIT 10:00 x", 2005, "Invalid argument: '10:00 x', '+timeinterval' expected."},
        {"nowait 10", 2005, "Invalid argument: '10', '+timeinterval' expected."},
        {"+337:0:0", 2052, "Invalid integer: 337, unsigned value in the range: 0 to 336, expected."},
        {"+0:20161:0", 2052, "Invalid integer: 20161, unsigned value in the range: 0 to 20160, expected."},
        {"+20161:0 x", 2052, "Invalid integer: 20161, unsigned value in the range: 0 to 20160, expected."},
        {"+336:0:1", 2064, "Invalid delay interval: 1209601000 ms. A maximum interval of: 1209600000 ms is allowed."},
        {"+0:20160:1", 2064, "Invalid delay interval: 1209601000 ms. A maximum interval of: 1209600000 ms is allowed."},
        {"+1209600:1", 2052, "Invalid integer: 1209600, unsigned value in the range: 0 to 20160, expected."},
        {"+1209601", 2052, "Invalid integer: 1209601, unsigned value in the range: 0 to 1209600, expected."},
        {"+1209600001ms", 2052, "Invalid integer: 1209600001, unsigned value in the range: 0 to 1209600000, expected."},
        {"24:00", 2052, "Invalid integer: 24, unsigned value in the range: 0 to 23, expected."},
        {"12:60", 2052, "Invalid integer: 60, unsigned value in the range: 0 to 59, expected."},
        {"12:30:60 x", 2052, "Invalid integer: 60, unsigned value in the range: 0 to 59, expected."},
        {"-5", 2052, "Invalid integer: -5, unsigned value in the range: 0 to 23, expected."},
        {"abc", 2061, "Invalid argument: 'abc', unsigned integer expected."},
        {"WAITING +1", 2061, "Invalid argument: 'WAITING +1', unsigned integer expected."},
        {"+ 5", 2061, "Invalid argument: ' 5', unsigned integer expected."},
        {"+", 2060, "Missing argument, unsigned integer expected."},
        {"10:", 2060, "Missing argument, unsigned integer expected."},
        {"+0x", 2062, "Invalid argument, non numeric character(s) in: '0x', unsigned integer expected."},
        {"+12ab x", 2062, "Invalid argument, non numeric character(s) in: '12ab', unsigned integer expected."},
        // A fourth number would push a part out unseen.
        {"+1:2:3:4 x", 2005, "Invalid argument: ':4 x', '+timeinterval' expected."},
        {"1:2:3:4", 2005, "Invalid argument: ':4', 'hh:mm:ss' expected."},
        // MS belongs to a count of milliseconds only.
        {"+1:30ms", 2005, "Invalid argument: '1:30ms', '+timeinterval' expected."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        Sandbox box;
        box.WriteFile("in", std::string("+0 ok\n") + c.record + "\n+0 never");
        PipeRun run = RunPipe(box, "< in | delay | sink FILE out");
        EXPECT_EQ(c.rc, run.rc) << run.result.err;
        EXPECT_TRUE(Has(run.result.err, "PIPE: Pipe(0),Stage(1),Type(DELAY): " + std::to_string(c.rc) + "RE: Stream: 0, Rec: 2, " + c.message))
            << run.result.err;
        EXPECT_EQ(" ok\n", box.ReadFile("out"));
    }
}

TEST(DelayStage, TakesNoOperandsAndAnswersToWakeup)
{
    NetRun refused = RunNet("< in0 | delay +1 | > out0", {ductest::Records{"+0 a"}}, 1);
    EXPECT_EQ(2033, refused.rc);
    EXPECT_TRUE(Has(refused.err, "PIPE: Pipe(0),Stage(1),Type(DELAY): 2033IE: Unexpected argument: '+1'."))
        << refused.err;
    EXPECT_EQ(ductest::Records(), refused.out[0]);

    NetRun other = RunNet("< in0 | wakeup | > out0", {ductest::Records{"+0 a", "+0ms b"}}, 1);
    EXPECT_EQ(0, other.rc) << other.err;
    EXPECT_EQ(ductest::Records({" a", "b"}), other.out[0]);
}

}  // namespace
