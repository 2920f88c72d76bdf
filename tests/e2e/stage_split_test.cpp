// The split stage through pipe: each position with each kind of target, the
// case-free forms, the records that give no part, the refusals, and the
// order of its record calls when its reader goes away in mid-record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/pipe_runner.h"
#include "tests/harness/record_table.h"
#include "tests/e2e/stage_table.h"

namespace {

using stagetable::CheckRecords;
using stagetable::CheckRefusals;

TEST(SplitRecords, WordsByDefault)
{
    CheckRecords("split", {
        {"", {"two  words"}, {"two", "words"}},
        {"", {"\ta b\t c  "}, {"a", "b", "c"}},
        // Blanks alone give nothing; an empty record stays one.
        {"", {"   ", "", "x"}, {"", "x"}},
        {"AT", {"a b"}, {"a", "b"}},
        {"BEFORE", {"a b  c"}, {"a", " b", " ", " c"}},
        {"AFTER", {"a b  c"}, {"a ", "b ", " ", "c"}},
    });
}

TEST(SplitRecords, AtBeforeAndAfterAString)
{
    CheckRecords("split", {
        {"STRING /,/", {"a,,b", ",", "abc"}, {"a", "b", "abc"}},
        {"AT STR /ab/", {"xabyabab", "ab"}, {"x", "y"}},
        {"BEFORE STRING /,/", {"a,,b"}, {"a", ",", ",b"}},
        {"BEFORE STRING /,/", {",a"}, {",a"}},
        // The occurrence at the front is stepped over by one character.
        {"BEFORE STRING /aa/", {"aaaa"}, {"a", "a", "aa"}},
        {"AFTER STRING /,/", {"a,,b", "a,"}, {"a,", ",", "b", "a,"}},
        {"AFTER STRING /aa/", {"aaaaa"}, {"aa", "aa", "a"}},
        {"STRING x2c", {"a,b"}, {"a", "b"}},
    });
}

TEST(SplitRecords, AtBeforeAndAfterASet)
{
    CheckRecords("split", {
        {"ANYOF /,;/", {"a;b,,c"}, {"a", "b", "c"}},
        {"ANY /,/", {",,", "a"}, {"a"}},
        {"BEFORE ANYOF /,/", {",a,b", "a,,b"}, {",a", ",b", "a", ",", ",b"}},
        {"AFTER ANYOF /,/", {"a,b,", ",,a"}, {"a,", "b,", ",", ",", "a"}},
        // Without a kind the target is a character range.
        {"x", {"axbxxc"}, {"a", "b", "c"}},
        {"a-c", {"xaybzcw"}, {"x", "y", "z", "w"}},
        {"AFTER a.2", {"xaybzc"}, {"xa", "yb", "zc"}},
        {"SPACE", {"a b\tc"}, {"a", "b\tc"}},
    });
}

TEST(SplitRecords, WithoutRegardToCase)
{
    CheckRecords("split", {
        {"ANYCASE STRING /ab/", {"XAbYaBZ"}, {"X", "Y", "Z"}},
        {"ANYC STR /AB/", {"xabyABz"}, {"x", "y", "z"}},
        {"ANYCASE ANYOF /x/", {"axbXc"}, {"a", "b", "c"}},
        {"ANYCASE X", {"axbXc"}, {"a", "b", "c"}},
        {"BEFORE ANYCASE STRING /b/", {"aBcbd"}, {"a", "Bc", "bd"}},
        // The parts keep the case of the record.
        {"AFTER ANYCASE ANYOF /q/", {"aQbqc"}, {"aQ", "bq", "c"}},
    });
}

TEST(SplitRecords, AtMatchesOfAnExpression)
{
    CheckRecords("split", {
        {"REGEX /[0-9][0-9]*/", {"ab12cd345"}, {"ab", "cd"}},
        {"BEFORE REGEX /[0-9][0-9]*/", {"ab12cd345"}, {"ab", "12cd", "345"}},
        {"AFTER REGEX /[0-9][0-9]*/", {"ab12cd345"}, {"ab12", "cd345"}},
        {"BEFORE REGEX /a$/", {"aa"}, {"a", "a"}},
        {"REG /,+/", {",a,,b,"}, {"a", "b"}},
        // Empty matches cut between every character; no part is empty.
        {"REGEX /x*/", {"abc"}, {"a", "b", "c"}},
        // ANYCASE matches the expression as written without regard to case:
        // an upper-cased \w or \d would be another expression.
        {"ANYCASE REGEX /b\\d/", {"aB1cb2d", "ab"}, {"a", "c", "d", "ab"}},
        {"ANYCASE REGEX /[a-c]+/", {"xAbCyabz"}, {"x", "y", "z"}},
        {"REGEX /[a-c]+/", {"xAbCy"}, {"xA", "Cy"}},
    });
}

TEST(SplitOperands, RefusedWithTheirMessages)
{
    CheckRefusals("split", {
        {"STRING", 2019, "2019IE: Missing argument, delimited string expected."},
        {"AT REGEX", 2019, "2019IE: Missing argument, delimited string expected."},
        {"STRING //", 2023, "2023IE: Null delimited string at: '//'."},
        {"ANYCASE", 2035, "2035IE: Missing argument, single character"},
        {"BEFORE ANYCASE", 2035, "2035IE: Missing argument, single character"},
        {"STRING /a/ b", 2033, "2033IE: Unexpected argument: 'b'."},
        {"a b", 2033, "2033IE: Unexpected argument: 'b'."},
        {"ab", 2047, "2047IE: Invalid argument: 'ab',"},
        {"REGEX /a(/", 2018, "2018IE: REGEX("},
        {"STRING /abc", 2022, "2022IE: Missing termination delimiter: '/'"},
    });
}

TEST(SplitRun, EveryPartIsTakenBeforeTheRecordIsReleased)
{
    // The second record is offered only after the last part of the first.
    stagetable::CheckCallOrder("gen 2 PREFIX a,b,", "split STRING /,/",
                               "gen out 1\npass2 peek a\npass2 release a\npass2 peek b\npass2 release b\n"
                               "pass2 peek 1\npass2 release 1\ngen done 1\ngen out 2\n");
}

TEST(SplitRun, AReaderThatGoesInMidRecordEndsTheStage)
{
    // The reader takes one part and goes: the next write is refused, the
    // record is released all the same, and the stage ends before the next.
    stagetable::CheckEndsOnRefusedWrite("gen 3 PREFIX a,b,", "split STRING /,/", "read 0 ; ", 1);
    stagetable::CheckEndsOnRefusedWrite("gen 3 PREFIX a,b,", "split STRING /,/", "", 1);
}

}  // namespace
