// The change stage through pipe: string, ANYCASE and REGEX changes within
// column ranges, positions after earlier changes, insertion, the count, the
// two outputs and how the stage goes on when one of them is severed, and the
// refused operands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/stage_table.h"
#include "tests/harness/pipe_runner.h"
#include "tests/harness/record_table.h"

namespace {

using ductest::Has;
using ductest::PipeRun;
using ductest::RunPipe;
using ductest::Sandbox;
using Records = std::vector<std::string>;

struct ChangeCase {
    const char* operands;
    Records in;
    Records changed;    // output 0
    Records unchanged;  // output 1
};

// The stage with both outputs connected to sinks.
void CheckBoth(const std::vector<ChangeCase>& cases)
{
    for (const ChangeCase& c : cases) {
        const std::string call = std::string("change ") + c.operands;
        SCOPED_TRACE(call);
        ductest::NetRun r = ductest::RunStage(call, c.in, true);
        EXPECT_EQ(0, r.run.rc) << r.run.result.err;
        EXPECT_EQ(c.changed, r.out[0]);
        EXPECT_EQ(c.unchanged, r.out[1]);
    }
}

TEST(ChangeString, OccurrencesRangesAndCount)
{
    CheckBoth({
        {"/a/ /b/", {"banana"}, {"bbnbnb"}, {}},
        {"/a/ /b/ 2", {"banana"}, {"bbnbna"}, {}},
        // Occurrences before and after the range stay.
        {"3-4 /a/ /X/", {"banana"}, {"banXna"}, {}},
        {"3.2 /a/ /X/", {"banana"}, {"banXna"}, {}},
        {"4-* /a/ /X/", {"banana"}, {"banXnX"}, {}},
        {"(1-3 4-6) /ab/ /X/", {"aabbab"}, {"aXbX"}, {}},
        // An occurrence that straddles two ranges lies in neither.
        {"(1-2 3-4) /ab/ /X/", {"xaby"}, {}, {"xaby"}},
        // Ranges given out of order are applied left to right.
        {"(5-6 1-2) /a/ /X/", {"aaaaaaa"}, {"XXaaXXa"}, {}},
        // The count covers the record over all its ranges.
        {"(1-2 5-6) /a/ /X/ 3", {"aaaaaaa"}, {"XXaaXaa"}, {}},
        {"x61 x62", {"aa"}, {"bb"}, {}},
        {"b01100001 /b/", {"aa"}, {"bb"}, {}},
        {"/a/ //", {"banana", "xyz", ""}, {"bnn"}, {"xyz", ""}},
    });
}

TEST(ChangeString, PositionsAreThoseOfTheRecordAsRead)
{
    CheckBoth({
        // A longer to-string moves the later text right; the ranges still
        // name the columns of the record as it was read.
        {"(1-2 3-4) /a/ /xyz/", {"abab"}, {"xyzbxyzb"}, {}},
        {"(1-2 3-4) /a/ //", {"abab"}, {"bb"}, {}},
        {"3-6 /ab/ /x/", {"ababab"}, {"abxx"}, {}},
        {"(1-1 4-4) /a/ /long/", {"aaaa"}, {"longaalong"}, {}},
    });
}

TEST(ChangeString, EmptyFromStringInsertsOnce)
{
    CheckBoth({
        {"3 // /xy/", {"abcde", "", "ab"}, {"abxycde", "xy"}, {"ab"}},
        {"// /xy/", {"abc"}, {"xyabc"}, {}},
        {"// /xy/ 1", {"abc"}, {"xyabc"}, {}},
        // One insertion a record: at the first range the record reaches.
        {"(5-6 2-3) // /-/", {"abcdefg", "abc"}, {"a-bcdefg", "a-bc"}, {}},
        {"(2-3 9-9) // /-/", {"a"}, {}, {"a"}},
    });
}

TEST(ChangeAnycase, CaseOfTheReplacedText)
{
    CheckBoth({
        {"ANYCASE /abc/ /xyz/", {"ABC Abc abc aBC"}, {"XYZ Xyz xyz xyz"}, {}},
        // A from-string with an upper-case letter puts the to-string as given.
        {"ANYCASE /ABC/ /xyz/", {"ABC Abc abc aBC"}, {"xyz xyz xyz xyz"}, {}},
        {"ANYC /abc/ /xyz/", {"ABc"}, {"XYZ"}, {}},
        // One letter: the letter and the one after it decide.
        {"ANYCASE /a/ /xy/", {"Ab", "AB", "aB", "A"}, {"Xyb", "XYB", "xyB", "Xy"}, {}},
        // No letter in the from-string: the to-string as given.
        {"ANYCASE /1/ /one/", {"A1B"}, {"AoneB"}, {}},
        {"ANYCASE 2-3 /b/ /x/", {"BBBB"}, {"BXXB"}, {}},
        {"ANYCASE /abc/ /xyz/", {"abd"}, {}, {"abd"}},
    });
}

TEST(ChangeRegex, MatchesGroupsAndSegments)
{
    CheckBoth({
        {"REGEX /a+/ /[$&]/", {"baaad", "xyz"}, {"b[aaa]d"}, {"xyz"}},
        {"REG /(\\w+)-(\\w+)/ /$2-$1/", {"ab-cd x-y"}, {"cd-ab y-x"}, {}},
        // The text after the range stays; the record counts as changed.
        {"1-3 REGEX /a/ /X/", {"aaaaa"}, {"XXXaa"}, {}},
        // Each in-range segment is matched alone: anchors are its ends and
        // no match crosses a range boundary.
        {"(1-2 4-5) REGEX /^a/ /X/", {"aaaaa"}, {"XaaXa"}, {}},
        {"(1-2 3-4) REGEX /ab/ /X/", {"xaby"}, {}, {"xaby"}},
        {"(2-3 5-6) REGEX /.$/ /#/", {"abcdefg"}, {"ab#de#g"}, {}},
        {"REGEX /x*/ /-/", {"ab"}, {"-a-b-"}, {}},
    });
}

TEST(ChangeRegex, CountLimitsTheReplacementsLeftToRight)
{
    CheckBoth({
        {"REGEX /a/ /X/ 2", {"aaaa"}, {"XXaa"}, {}},
        {"(1-2 4-5) REGEX /a/ /X/ 3", {"aaaaa"}, {"XXaXa"}, {}},
        {"(4-5 1-2) REGEX /a/ /X/ 1", {"aaaaa"}, {"Xaaaa"}, {}},
    });
}

TEST(ChangeRegex, AnycaseCompilesTheExpressionAsWritten)
{
    // Upper-cased, \d \w \s \b would be their opposites.
    CheckBoth({
        {"ANYCASE REGEX /\\d+/ /#/", {"ab12cd"}, {"ab#cd"}, {}},
        {"ANYCASE REGEX /\\w+/ /#/", {"ab 12"}, {"# #"}, {}},
        {"ANYCASE REGEX /\\s/ /_/", {"a b"}, {"a_b"}, {}},
        {"ANYCASE REGEX /\\bx/ /Y/", {"ax x"}, {"ax Y"}, {}},
        {"ANYCASE REGEX /[a-c]+/ /#/", {"ABCd", "xyz"}, {"#d"}, {"xyz"}},
        {"REGEX /[a-c]+/ /#/", {"ABCd"}, {}, {"ABCd"}},
    });
}

TEST(ChangeOutputs, OnlyOutputZeroTakesEveryRecord)
{
    ductest::NetRun r = ductest::RunStage("change /a/ /o/", {"banana", "xyz", ""});
    EXPECT_EQ(0, r.run.rc) << r.run.result.err;
    EXPECT_EQ((Records{"bonono", "xyz", ""}), r.out[0]);
}

TEST(ChangeOutputs, SeveredOutputZeroLosesTheChangedRecordsOnly)
{
    // The reader of output 0 takes one record and ends.
    Sandbox box;
    box.WriteFile("in", "a1\nb1\na2\nb2\na3");
    PipeRun run = RunPipe(box, "(end ?) < in | c: change /a/ /X/ | script ; read 0 ? c: | sink FILE out1");
    EXPECT_EQ(0, run.rc) << run.result.err;
    EXPECT_EQ((Records{"b1", "b2"}), ductest::Lines(box.ReadFile("out1")));
}

TEST(ChangeOutputs, WithoutOutputOneEveryRecordGoesToOutputZero)
{
    // The reader of output 1 takes one record and ends; the reader of
    // output 0 waits long enough for that before it reads, so the unchanged
    // records after the first reach output 0.
    Sandbox box;
    box.WriteFile("in", "b1\na1\nb2\nb3");
    PipeRun run = RunPipe(box, "(end ?) < in | c: change /a/ /X/"
                               " | script LOG log ; sleep 300 ; read 0 ; read 0 ; read 0 ; read 0"
                               " ? c: | script ; read 0");
    EXPECT_EQ(0, run.rc) << run.result.err;
    const std::string log = box.ReadFile("log");
    const std::vector<std::string> lines = ductest::Lines(log);
    ASSERT_EQ(5u, lines.size()) << log;
    EXPECT_TRUE(Has(lines[1], "read 0 -> true X1")) << log;
    EXPECT_TRUE(Has(lines[2], "read 0 -> true b2")) << log;
    EXPECT_TRUE(Has(lines[3], "read 0 -> true b3")) << log;
    EXPECT_TRUE(Has(lines[4], "read 0 -> false")) << log;
}

TEST(ChangeOperands, RefusedWithTheirMessages)
{
    stagetable::CheckRefusals("change", {
        {"", 2019, "2019IE: Missing argument, delimited string expected."},
        {"ANYCASE", 2019, "2019IE"},
        {"1-3", 2019, "2019IE"},
        {"/a/", 2019, "2019IE"},
        {"(1-3 2-5) /a/ /b/", 2026, "2026IE: Overlapping groups: 0(1-3) and: 1(2-5)."},
        {"(2-5 1-3) /a/ /b/", 2026, "2026IE: Overlapping groups: 0(2-5) and: 1(1-3)."},
        {"(1-3 3-5) /a/ /b/", 2026, "2026IE: Overlapping groups: 0(1-3) and: 1(3-5)."},
        {"(1-3 /a/ /b/", 2005, "2005IE: Invalid argument: '/a/ /b/', ')' expected."},
        {"(1-3", 2015, "2015IE: Missing argument: ')' expected."},
        {"() /a/ /b/", 2009, "2009IE: Invalid argument: ') /a/ /b/', integer expected."},
        {"/a/ /b/ 2 x", 2033, "2033IE: Unexpected argument: 'x'."},
        {"/a/ /b/ 0", 2052, "2052IE: Invalid integer: 0, unsigned value in the range: 1 to 2147483647"},
        {"// /b/ 2", 2052, "2052IE: Invalid integer: 2, unsigned value in the range: 1 to 1,"},
        {"REGEX // /b/", 2023, "2023IE: Null delimited string at: '// /b/'."},
        {"REGEX /(/ /b/", 2018, "2018IE"},
        {"0-3 /a/ /b/", 2052, "2052IE: Invalid integer: 0"},
    });
}

}  // namespace
