// The sort stage through pipe: byte order over whole records and keys,
// stability in both orders, PAD and NOPAD, ANYCASE, UNIQUE and COUNT, keys
// that hold NUL bytes, a reader that leaves early, and the refused operands.
#include <gtest/gtest.h>

#include <algorithm>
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

void CheckCases(const std::vector<stagetable::RecordCase>& cases)
{
    stagetable::CheckRecords("sort", cases);
}

std::string Count(int n, const std::string& record)
{
    std::string text = std::to_string(n);
    return std::string(10 - text.size(), ' ') + text + " " + record;
}

TEST(SortOrder, WholeRecordsByUnsignedBytes)
{
    CheckCases({
        {"", {}, {}},
        {"", {"abc", "a", "ab ", "B", "ab", ""}, {"", "B", "a", "ab", "ab ", "abc"}},
        {"A", {"b", "a", "c"}, {"a", "b", "c"}},
        {"ASCENDING", {"b", "a"}, {"a", "b"}},
        {"D", {"a", "c", "b", "ca"}, {"ca", "c", "b", "a"}},
        // Bytes above 127 are above every ASCII byte.
        {"", {"\xe9", "z", "\x7f"}, {"z", "\x7f", "\xe9"}},
        // Records that agree in their first bytes and differ later.
        {"", {"abcdefghij2", "abcdefghij1", "abcdefgh", "abcdefghij"},
         {"abcdefgh", "abcdefghij", "abcdefghij1", "abcdefghij2"}},
        {"D", {"abcdefghij1", "abcdefghij2", "abcdefgh"}, {"abcdefghij2", "abcdefghij1", "abcdefgh"}},
    });
}

TEST(SortOrder, StableInBothOrders)
{
    CheckCases({
        {"1 D", {"x1", "y0", "x2"}, {"y0", "x1", "x2"}},
        {"1", {"x1", "y0", "x2", "a9"}, {"a9", "x1", "x2", "y0"}},
        {"ANYCASE", {"abc", "ABC", "Abc"}, {"abc", "ABC", "Abc"}},
        {"ANYCASE", {"ABC", "abc"}, {"ABC", "abc"}},
        {"ANYCASE D", {"a", "B", "b", "A"}, {"B", "b", "a", "A"}},
    });
}

TEST(SortKeys, ColumnsOrdersAndTies)
{
    CheckCases({
        {"1-3 D 5-7", {"aaa 222", "bbb 111", "aaa 111", "bbb 000"}, {"bbb 000", "bbb 111", "aaa 111", "aaa 222"}},
        {"5-7 1-3 D", {"aaa 222", "bbb 111", "aaa 111"}, {"bbb 111", "aaa 111", "aaa 222"}},
        {"3.2", {"xxcd", "yyab", "zzab"}, {"yyab", "zzab", "xxcd"}},
        {"2-*", {"zab", "aac", "xa"}, {"xa", "zab", "aac"}},
        // A record shorter than the key's start has an empty field.
        {"3-4", {"abzz", "a", "xyaa", ""}, {"a", "", "xyaa", "abzz"}},
        {"1-5 6-8", {"b", "a"}, {"a", "b"}},
    });
}

TEST(SortKeys, PadAndNopad)
{
    CheckCases({
        // Unpadded, the shorter field is the smaller.
        {"", {"ab  ", "ab"}, {"ab", "ab  "}},
        {"NOPAD", {"ab  ", "ab"}, {"ab", "ab  "}},
        {"PAD SPACE", {"ab  ", "ab"}, {"ab  ", "ab"}},
        {"PAD SPACE", {"ab ", "ab", "ab\x01", "ab!"}, {"ab\x01", "ab ", "ab", "ab!"}},
        {"PAD x2a", {"ab+", "ab**", "ab"}, {"ab**", "ab", "ab+"}},
        // The global pad setting is for the whole-record key only.
        {"PAD * 1-3", {"ab*", "ab"}, {"ab", "ab*"}},
        {"1-3 PAD *", {"ab*", "ab"}, {"ab*", "ab"}},
        {"1-3 D PAD *", {"ab", "ab+", "ab*"}, {"ab+", "ab", "ab*"}},
        {"1-3 PAD * 4-5", {"ab*2", "ab", "ab*1"}, {"ab", "ab*1", "ab*2"}},
        // With ANYCASE a pad letter is folded as the fields are.
        {"ANYCASE 1-3 PAD x", {"abY", "ABx", "ab"}, {"ABx", "ab", "abY"}},
        // A blank pad stays a blank.
        {"UNIQUE PAD SPACE ANYCASE", {"ab ", "AB", "aB  "}, {"ab "}},
    });
}

TEST(SortGroups, UniqueAndCount)
{
    CheckCases({
        {"UNIQUE", {"b", "a", "b", "a", "c"}, {"a", "b", "c"}},
        {"UNI D", {"b", "a", "b"}, {"b", "a"}},
        {"UNIQUE ANYCASE", {"abc", "x", "ABC", "Abc"}, {"abc", "x"}},
        {"UNIQUE 1", {"a2", "b1", "a1"}, {"a2", "b1"}},
        {"COUNT", {"x", "y", "x"}, {Count(2, "x"), Count(1, "y")}},
        {"COUNT ANYCASE", {"Ab", "b", "aB", "AB"}, {Count(3, "Ab"), Count(1, "b")}},
        {"COUNT 2", {"a1", "b1", "c2", "d1"}, {Count(3, "a1"), Count(1, "c2")}},
        {"COUNT", {"", "x", ""}, {Count(2, ""), Count(1, "x")}},
    });
}

TEST(SortGroups, EveryByteOfAKeyCounts)
{
    // Records that differ only after a NUL byte are neither one group nor
    // in arrival order.
    CheckCases({
        {"UNIQUE", {std::string("a\0b", 3), std::string("a\0a", 3), std::string("a\0b", 3)},
         {std::string("a\0a", 3), std::string("a\0b", 3)}},
        {"", {std::string("x\0z", 3), std::string("x\0y", 3), std::string("x", 1)},
         {std::string("x", 1), std::string("x\0y", 3), std::string("x\0z", 3)}},
        {"COUNT 1-3", {std::string("\0\0b", 3), std::string("\0\0a", 3), std::string("\0\0b", 3)},
         {Count(1, std::string("\0\0a", 3)), Count(2, std::string("\0\0b", 3))}},
        {"PAD SPACE", {"a", std::string("a\0", 2)}, {std::string("a\0", 2), "a"}},
    });
}

TEST(SortOrder, StableOverManyRecords)
{
    // Enough records that the index is sorted in several parts: ties on the
    // first column keep their arrival order across all of them.
    Records in;
    for (int i = 0; i < 30000; ++i)
        in.push_back(std::to_string((i * 7919) % 30011) + "." + std::to_string(i));
    ductest::NetRun up1 = ductest::RunStage("sort 1", in);
    ductest::NetRun down1 = ductest::RunStage("sort 1 D", in);
    ductest::NetRun count1 = ductest::RunStage("sort COUNT 1", in);
    ASSERT_EQ(0, up1.run.rc + down1.run.rc + count1.run.rc) << up1.run.result.err << down1.run.result.err
                                                            << count1.run.result.err;

    Records up = in;
    std::stable_sort(up.begin(), up.end(), [](const std::string& a, const std::string& b) { return a[0] < b[0]; });
    EXPECT_EQ(up, up1.out[0]);
    Records down = in;
    std::stable_sort(down.begin(), down.end(), [](const std::string& a, const std::string& b) { return a[0] > b[0]; });
    EXPECT_EQ(down, down1.out[0]);
    Records count;
    for (size_t i = 0; i < up.size();) {
        size_t j = i;
        while (j < up.size() && up[j][0] == up[i][0])
            ++j;
        count.push_back(Count(static_cast<int>(j - i), up[i]));
        i = j;
    }
    EXPECT_EQ(count, count1.out[0]);
}

TEST(SortOrder, LongRecords)
{
    // Lengths that take more than one byte to store.
    const std::string a(200, 'a'), b(20000, 'b'), c(130, 'c');
    CheckCases({
        {"", {c, b + "x", a, b}, {a, b, b + "x", c}},
        {"D", {c, a, b}, {c, b, a}},
    });
}

TEST(SortRun, AReaderThatLeavesEarlyEndsTheWriting)
{
    Sandbox box;
    box.WriteFile("in", "c\na\nb");
    PipeRun run = RunPipe(box, "< in | sort | script LOG log ; read 0");
    EXPECT_EQ(0, run.rc) << run.result.err;
    EXPECT_TRUE(Has(box.ReadFile("log"), "read 0 -> true a")) << box.ReadFile("log");
}

TEST(SortRun, OutputSeveredWhileReadingEndsTheStage)
{
    // The reader severs its input at once: the stage stops collecting from
    // a writer that never ends, and that writer sees its write refused.
    Sandbox box;
    PipeRun run = RunPipe(box, "gen forever LOG glog | sort | script ; severin 0");
    EXPECT_FALSE(run.result.timedOut);
    EXPECT_EQ(0, run.rc) << run.result.err;
    EXPECT_TRUE(Has(box.ReadFile("glog"), "refused")) << box.ReadFile("glog");
}

TEST(SortOperands, RefusedWithTheirMessages)
{
    stagetable::CheckRefusals("sort", {
        {"1-5 3-8", 2026, "2026IE: Overlapping groups: 1(1-5) and: 2(3-8)."},
        {"3-8 1-5", 2026, "2026IE: Overlapping groups: 1(3-8) and: 2(1-5)."},
        {"1-5 6-8 2", 2026, "2026IE: Overlapping groups: 1(1-5) and: 3(2-2)."},
        {"1-* 9", 2026, "2026IE: Overlapping groups: 1(1-2147483647) and: 2(9-9)."},
        {"D 1-5", 2033, "2033IE: Unexpected argument: '1-5'."},
        {"A X", 2033, "2033IE: Unexpected argument: 'X'."},
        {"COUNT UNIQUE", 2009, "2009IE: Invalid argument: 'UNIQUE', integer expected."},
        {"1-3 X", 2009, "2009IE: Invalid argument: 'X', integer expected."},
        {"PAD", 2035, "2035IE: Missing argument, single character"},
        {"1-3 PAD", 2035, "2035IE"},
        {"-1", 2052, "2052IE: Invalid integer: -1"},
        {"0-3", 2052, "2052IE: Invalid integer: 0"},
    });
}

}  // namespace
