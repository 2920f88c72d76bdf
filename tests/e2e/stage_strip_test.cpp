// The strip stage through pipe: each end, sets and strings, the case-free
// forms and the count, the refusals, the order of its record calls, and a
// refused write that ends the stage on its record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/pipe_runner.h"
#include "tests/harness/record_table.h"
#include "tests/e2e/stage_table.h"

namespace {

using stagetable::CheckRecords;
using stagetable::CheckRefusals;

TEST(StripRecords, BlanksAndTabsByDefault)
{
    CheckRecords("strip", {
        {"", {" \t a  b \t", "\t \t", "", "x"}, {"a  b", "", "", "x"}},
        {"BOTH", {"  a  "}, {"a"}},
        {"LEADING", {" \ta b \t"}, {"a b \t"}},
        {"TRAILING", {" \ta b \t"}, {" \ta b"}},
    });
}

TEST(StripRecords, SetsAndStrings)
{
    CheckRecords("strip", {
        {"STRING /ab/", {"ababxab", "abab", "aba"}, {"x", "", "a"}},
        {"STRING /ab/ 1", {"ababxab"}, {"abx"}},
        {"LEADING STRING /ab/", {"ababxab"}, {"xab"}},
        {"TRAILING STR /ab/", {"ababxab", "ab"}, {"ababx", ""}},
        {"TRAILING STRING /aa/", {"aaa"}, {"a"}},
        {"ANYOF /x/ 2", {"xxxabcxxx"}, {"xabcx"}},
        {"LEADING ANYOF /x/ 2", {"xxxabcxxx"}, {"xabcxxx"}},
        {"x", {"xxxabcxxx", "xxx"}, {"abc", ""}},
        {"ANY /xy/", {"xyyaxbyx"}, {"axb"}},
        {"a-c", {"abzcab"}, {"z"}},
        {"TRAILING 0.2", {"a0101"}, {"a"}},
        {"SPACE", {"\t a \t"}, {"\t a \t"}},
    });
}

TEST(StripRecords, WithoutRegardToCase)
{
    CheckRecords("strip", {
        {"ANYCASE STRING /ab/", {"ABaBxAb"}, {"x"}},
        {"TRAILING ANYCASE STRING /ab/", {"AB"}, {""}},
        {"TRAILING STRING /ab/", {"ab", "AB"}, {"", "AB"}},
        {"ANYCASE ANYOF /x/", {"XxaxX"}, {"a"}},
        {"ANYC X 1", {"xXaXx"}, {"XaX"}},
        {"LEADING ANYCASE STRING /aB/ 2", {"AbabABx"}, {"ABx"}},
    });
}

TEST(StripOperands, RefusedWithTheirMessages)
{
    CheckRefusals("strip", {
        {"STRING //", 2023, "2023IE: Null delimited string at: '//'."},
        {"STRING", 2019, "2019IE: Missing argument, delimited string expected."},
        {"ANYCASE", 2035, "2035IE: Missing argument, single character"},
        {"x 0", 2052, "2052IE: Invalid integer: 0, unsigned value in the range: 1 to 2147483647, expected."},
        {"x 2 y", 2033, "2033IE: Unexpected argument: 'y'."},
        {"x y", 2061, "2061IE: Invalid argument: 'y', unsigned integer expected."},
        {"ANYOF /x/ -1", 2052, "2052IE: Invalid integer: -1"},
    });
}

TEST(StripRun, RecordsPassInOrderAndARefusedWriteEndsTheStage)
{
    stagetable::CheckCallOrder("gen 2 PREFIX -x-", "strip ANYOF /-/",
                               "gen out 1\npass2 peek x-1\npass2 release x-1\ngen done 1\ngen out 2\n");
    stagetable::CheckEndsOnRefusedWrite("gen 3", "strip", "", 1);
}

}  // namespace
