// The join stage through pipe: counts, ALL and the UNTIL clause with its
// parts and kinds, the join string and the maximum length, the refusals,
// and a refused write that ends the stage on its record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/pipe_runner.h"
#include "tests/harness/record_table.h"
#include "tests/e2e/stage_table.h"

namespace {

using stagetable::CheckRecords;
using stagetable::CheckRefusals;

TEST(JoinRecords, ByCount)
{
    CheckRecords("join", {
        {"", {"a", "b", "c", "d", "e"}, {"ab", "cd", "e"}},
        {"2 /-/", {"a", "b", "c", "d"}, {"a-b-c", "d"}},
        {"1 /, /", {"a", "b"}, {"a, b"}},
        {"/+/", {"a", "b", "c"}, {"a+b", "c"}},
        {"x2b", {"a", "b"}, {"a+b"}},
        // An empty record ends a group and is written itself.
        {"3", {"a", "b", "", "c"}, {"ab", "", "c"}},
        {"", {"", "", "a"}, {"", "", "a"}},
    });
}

TEST(JoinRecords, AllBetweenEmptyRecords)
{
    CheckRecords("join", {
        {"ALL /,/", {"a", "b", "", "c", "d"}, {"a,b", "", "c,d"}},
        {"*", {"a", "b", "c"}, {"abc"}},
        {"all", {"a", "", "", "b"}, {"a", "", "", "b"}},
    });
}

TEST(JoinRecords, NoLongerThanTheMaximumLength)
{
    CheckRecords("join", {
        {"1 // 3", {"ab", "cd", "e"}, {"ab", "cde"}},
        // After a length break the record that starts the output is the
        // first of its pair.
        {"1 // 4", {"abc", "de", "f", "g"}, {"abc", "def", "g"}},
        {"ALL 5", {"abc", "de", "fghijkl", "m"}, {"abcde", "fghijkl", "m"}},
        {"* /-/ 4", {"ab", "cd", "e"}, {"ab", "cd-e"}},
        // The join string counts even before the first record.
        {"1 /--/ 3", {"abc", "d"}, {"abc", "d"}},
    });
}

TEST(JoinRecords, UntilAMatchingRecord)
{
    CheckRecords("join", {
        {"UNTIL /END/", {"a", "b", "END", "c"}, {"ab", "c"}},
        {"UNTIL /END/ /+/", {"a", "b", "END", "END", "c", "d"}, {"a+b", "c+d"}},
        {"UNTIL // /;/", {"a", "b", "", "c", "", ""}, {"a;b", "c"}},
        {"UNTIL ANYCASE /end/", {"a", "End", "b", "END", "c", "end", "d"}, {"a", "b", "c", "d"}},
        // Whole-text comparison, not a search.
        {"UNTIL /END/", {"a", "ENDS", "b"}, {"aENDSb"}},
        // An empty record that does not match adds nothing.
        {"UNTIL /x/ /-/", {"a", "", "b", "x"}, {"a-b"}},
        {"UNTIL W1 /X/ / /", {"a", "X y", "b", "Xz"}, {"a", "b Xz"}},
        {"UNTIL WORDS -1 /end/", {"a", "the end", "b"}, {"a", "b"}},
        {"UNTIL WS /,/ F2 /X/", {"a", "1,X,2", "b", "X"}, {"a", "bX"}},
        {"UNTIL FS /,/ FIELD 2 /X/", {"a", "1,X", "b"}, {"a", "b"}},
        {"UNTIL FS SPACE F2 /b/", {"a", "x b", "c", "x  b"}, {"a", "cx  b"}},
        {"UNTIL WORDSEPARATOR /,/ W2 /X/", {"a", "1,X", "b"}, {"a", "b"}},
        {"UNTIL fieldsep x3B F2 /X/", {"a", "1;X", "b"}, {"a", "b"}},
        {"UNTIL ANYCASE WS /;/ W2 /end/", {"a", "x;End", "b"}, {"a", "b"}},
        {"UNTIL /x/ /-/ 3", {"a", "b", "c", "x", "d"}, {"a-b", "c", "d"}},
        {"UNTIL 2-3 /ab/", {"a", "xabx", "b", "ab"}, {"a", "bab"}},
        {"UNTIL ANYCASE 1 /x/", {"a", "Xyz", "b"}, {"a", "b"}},
        {"UNTIL PATTERN /A*/", {"b", "Alpha", "c", "bA"}, {"b", "cbA"}},
        {"UNTIL PAT /?/", {"ab", "c", "de"}, {"ab", "de"}},
        {"UNTIL REGEX /[0-9]*/", {"a", "123", "b", "", "c", "1x"}, {"a", "b", "c1x"}},
        // The expression as written, matched without regard to case.
        {"UNTIL ANYCASE REGEX /e\\w+/", {"a", "End", "b", "eNd"}, {"a", "b"}},
        {"UNTIL REGEX /e\\w+/", {"a", "End", "b", "eNd"}, {"aEndb"}},
    });
}

TEST(JoinOperands, RefusedWithTheirMessages)
{
    CheckRefusals("join", {
        {"0", 2052, "2052IE: Invalid integer: 0, unsigned value in the range: 1 to 2147483647, expected."},
        {"3x", 2062, "2062IE: Invalid argument, non numeric character(s) in: '3x', unsigned integer expected."},
        {"1 /a/ 0", 2052, "2052IE: Invalid integer: 0"},
        {"1 /a/ 5 more", 2033, "2033IE: Unexpected argument: 'more'."},
        {"/a/ b", 2061, "2061IE: Invalid argument: 'b', unsigned integer expected."},
        {"/a", 2022, "2022IE: Missing termination delimiter: '/' expected at end of string: '/a'."},
        {"UNTIL", 2019, "2019IE: Missing argument, delimited string expected."},
        {"UNTIL WS", 2019, "2019IE: Missing argument, delimited string expected."},
        {"UNTIL FS //", 2023, "2023IE: Null delimited string at: '//'."},
        {"UNTIL WORDS", 2020, "2020IE: Missing argument, integer expected."},
        {"UNTIL W /x/", 2009, "2009IE: Invalid argument: '/x/', integer expected."},
        {"UNTIL 5-3 /x/", 2004, "2004IE: Invalid 'from-to' combination. from: 5 to: 3."},
        {"UNTIL 5.2147483647 /x/", 2025, "2025IE: Overflow on integer: 'to' column, maximum integer value is: 2147483647."},
        {"UNTIL 3000000000 /x/", 2051, "2051IE: Invalid integer: 3000000000"},
        {"UNTIL REGEX //", 2023, "2023IE: Null delimited string at: '//'."},
        {"UNTIL PATTERN //", 2023, "2023IE: Null delimited string at: '//'."},
        {"UNTIL REGEX /a(/", 2018, "2018IE: REGEX("},
        {"UNTIL /x/ /-/ 4 5", 2033, "2033IE: Unexpected argument: '5'."},
    });
}

TEST(JoinRun, TheRecordThatCompletesAGroupIsReleasedAfterTheWrite)
{
    // The first record is held in the joined record and released at once.
    stagetable::CheckCallOrder("gen 4", "join",
                               "gen out 1\ngen done 1\ngen out 2\npass2 peek 12\npass2 release 12\ngen done 2\n");
    // At the end of the input what is held is written last.
    stagetable::CheckCallOrder("gen 3", "join ALL", "gen done 3\npass2 peek 123\npass2 release 123\n");
}

TEST(JoinRun, ARefusedWriteEndsTheStageOnItsRecord)
{
    // The second record completes the first pair, whose write is refused.
    stagetable::CheckEndsOnRefusedWrite("gen 5", "join", "", 2);
}

}  // namespace
