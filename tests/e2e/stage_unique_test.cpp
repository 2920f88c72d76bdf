// unique through pipe: runs of neighbouring records by key groups, the three
// modes with and without COUNT, padding and case, and the refusals.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/stage_table.h"
#include "tests/e2e/stage_table.h"

namespace {

using ductest::NetRun;
using ductest::RunNet;

TEST(UniqueStage, ModesAndKeys)
{
    stagetable::CheckRouted({
        {"unique", {"a", "a", "b", "a"}, {"a", "b", "a"}, {"a"}},
        {"unique LAST", {"a1", "a2", "b"}, {"a1", "a2", "b"}, {}},
        {"unique 1 LAST", {"a1", "a2", "b"}, {"a2", "b"}, {"a1"}},
        {"unique 1 FIRST", {"a1", "a2", "b"}, {"a1", "b"}, {"a2"}},
        {"unique COUNT", {"x", "x", "x", "y"}, {"         3 x", "         1 y"}, {"x", "x"}},
        {"unique COLLAPSE", {"a", "a", "a", "a", "b"}, {"a", "a", "b"}, {"a", "a"}},
        {"unique COUNT COLLAPSE", {"a", "a", "a", "a", "b"}, {"a", "a", "b"}, {"         2"}},
        {"unique COLLAPSE", {"a", "a", "b"}, {"a", "a", "b"}, {}},
        {"unique (1-1 3-3)", {"abc", "axc", "abd", "xbd"}, {"axc", "abd", "xbd"}, {"abc"}},
        {"unique PAD SPACE", {"ab", "ab  ", "ac"}, {"ab  ", "ac"}, {"ab"}},
        {"unique", {"ab", "ab  "}, {"ab", "ab  "}, {}},
        {"unique ANYCASE", {"ABC", "abc", "abd"}, {"abc", "abd"}, {"ABC"}},
        {"unique PAD x ANYCASE", {"ab", "ABX"}, {"ABX"}, {"ab"}},
        {"unique W2", {"p k q", "r k", "s m"}, {"r k", "s m"}, {"p k q"}},
        {"unique FS /,/ F3", {"1,2,x", "3,4,x", "5,6,y"}, {"3,4,x", "5,6,y"}, {"1,2,x"}},
        {"unique (WS /;/ W2 W3)", {"a;b;c", "x;b;c", "y;b;d"}, {"x;b;c", "y;b;d"}, {"a;b;c"}},
        {"unique", {"", "", "a"}, {"", "a"}, {""}},
        {"unique 1-2 PAD . FIRST", {"a", "a.", "b"}, {"a", "b"}, {"a."}},
        {"unique FIELDSEPARATOR x2C F2", {"1,a", "2,a", "3,b"}, {"2,a", "3,b"}, {"1,a"}},
        {"unique WORDSEP SPACE W2", {"1 a", "2 a", "3 b"}, {"2 a", "3 b"}, {"1 a"}},
        // A group's pad character may stand right before the closing parenthesis.
        {"unique (1-2 PAD x)", {"a", "ax", "b"}, {"ax", "b"}, {"a"}},
        {"unique (1-2 PAD x78)", {"a", "ax", "b"}, {"ax", "b"}, {"a"}},
        {"unique (1-1 2-3 PAD .)", {"ab", "ab.", "b"}, {"ab.", "b"}, {"ab"}},
    });
}

TEST(UniqueStage, FirstWritesTheDroppedRecordAtOnce)
{
    // The second record of a run reaches output 1 before the input ends.
    ductest::Sandbox box;
    ductest::PipeRun run = ductest::RunPipe(
        box, "(end ?) script LOG log ; out 0 a1 ; out 0 a2 ; sleep 300 ; out 0 b | u: unique 1 FIRST | hole"
             " ? u: | script LOG log ; read 0");
    EXPECT_EQ(0, run.rc) << run.result.err;
    // Each line is logged once its call has returned: the reader has a2
    // while the writer still sleeps before b.
    const std::string log = box.ReadFile("log");
    const size_t read = log.find("read 0 -> true a2");
    ASSERT_NE(std::string::npos, read) << log;
    EXPECT_LT(read, log.find("sleep 300")) << log;
}

TEST(UniqueStage, WithoutSecondaryOutputDropsQuietly)
{
    NetRun n = RunNet("< in0 | uniq | > out0", {ductest::Records{"a", "a", "b"}}, 1);
    EXPECT_EQ(0, n.rc) << n.err;
    EXPECT_EQ(ductest::Records({"a", "b"}), n.out[0]);
}

TEST(UniqueStage, RefusedOperands)
{
    stagetable::CheckRefusals("unique", {
        {"WS", 2019, "2019"},      {"W", 2020, "2020"},         {"W x", 2009, "2009"},        {"(1-3", 2015, "2015"},
        {"(1-3 x)", 2005, "2005"}, {"()", 2009, "2009"},        {"1-3 SOME", 2034, "2034"},   {"FIRST x", 2033, "2033"},
        {"PAD", 2035, "2035"},     {"2147483000.1000", 2025, "2025"}, {"(2147483000.1000)", 2025, "2025"},
        {"WORDSEP //", 2023, "2023"}, {"FS /,", 2022, "2022"},
    });
}

}  // namespace
