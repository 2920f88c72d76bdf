// The between, inside and outside stages through pipe: blocks with an end
// target and with a record count, each target kind, empty targets, the
// CASEI and ZONE prefixes (whole records written), and the refusals.
#include <gtest/gtest.h>

#include "tests/e2e/stage_table.h"

namespace {

TEST(BlockSelect, EndTargetBlocksOnTheThreeStages)
{
    stagetable::CheckRouted({
        // a3 begins with a, but a block is open: it is no new begin.
        {"between /a/ /b/", {"x", "a1", "b1", "a2", "a3", "b2", "y"}, {"a1", "b1", "a2", "a3", "b2"}, {"x", "y"}},
        {"inside /a/ /b/", {"x", "a1", "b1", "a2", "a3", "b2", "y"}, {"a3"}, {"x", "a1", "b1", "a2", "b2", "y"}},
        {"outside /a/ /b/", {"x", "a1", "b1", "a2", "a3", "b2", "y"}, {"x", "y"}, {"a1", "b1", "a2", "a3", "b2"}},
        // A begin record that matches the end target too opens a block and
        // does not close it.
        {"between /ab/ /a/", {"ab", "c", "a", "d"}, {"ab", "c", "a"}, {"d"}},
        {"inside /ab/ /a/", {"ab", "c", "a", "d"}, {"c"}, {"ab", "a", "d"}},
        {"outside /a/ /a/", {"a", "b", "a", "c"}, {"c"}, {"a", "b", "a"}},
        // A block still open at the end needs no end record.
        {"between /a/ /z/", {"x", "a", "b"}, {"a", "b"}, {"x"}},
        {"inside /a/ /z/", {"x", "a", "b"}, {"b"}, {"x", "a"}},
        {"between /a/ /b/", {}, {}, {}},
    });
}

TEST(BlockSelect, RecordCounts)
{
    stagetable::CheckRouted({
        // The begin record and the n - 1 records after it.
        {"between /a/ 3", {"a", "b", "c", "d", "a", "e"}, {"a", "b", "c", "a", "e"}, {"d"}},
        {"between /a/ 2", {"a", "a", "x", "a", "a", "a"}, {"a", "a", "a", "a", "a"}, {"x"}},
        {"outside /a/ 2", {"x", "a", "b", "c", "a"}, {"x", "c"}, {"a", "b", "a"}},
        // inside: the n records after the begin record; none with 0.
        {"inside /a/ 2", {"a", "b", "c", "d", "a", "e"}, {"b", "c", "e"}, {"a", "d", "a"}},
        {"inside /a/ 1", {"a", "a", "a", "b"}, {"a", "b"}, {"a", "a"}},
        {"inside /a/ 0", {"a", "b", "a"}, {}, {"a", "b", "a"}},
        // A number with a kind keyword before it is a target, not a count.
        {"between /a/ STRING /3/", {"a", "b", "3", "c"}, {"a", "b", "3"}, {"c"}},
    });
}

TEST(BlockSelect, TargetKinds)
{
    stagetable::CheckRouted({
        // STRING tests the start of the text only.
        {"between /b/ /e/", {"ab", "b1", "xe", "e2", "z"}, {"b1", "xe", "e2"}, {"ab", "z"}},
        {"between STR /b/ STRING /e/", {"b", "e"}, {"b", "e"}, {}},
        // ANYOF: the first character is one of the target's.
        {"between ANYOF /xy/ ANY /z/", {"ax", "y1", "q", "z9", "x"}, {"y1", "q", "z9", "x"}, {"ax"}},
        // PATTERN and REGEX: the whole text.
        {"between PATTERN /a*1/ PAT /?end/", {"a1", "b", "xend", "a12"}, {"a1", "b", "xend"}, {"a12"}},
        {"between REGEX /a[0-9]+/ REG /b./", {"a1x", "a12", "b", "bc", "zz"}, {"a12", "b", "bc"}, {"a1x", "zz"}},
        {"between pattern /a*/ regex /.*z/", {"x", "ab", "c", "yz", "d"}, {"ab", "c", "yz"}, {"x", "d"}},
        // Hexadecimal and binary targets.
        {"between x61 b01100010", {"x", "a", "c", "b", "d"}, {"a", "c", "b"}, {"x", "d"}},
    });
}

TEST(BlockSelect, EmptyTargetsMatchEmptyRecords)
{
    stagetable::CheckRouted({
        {"between // /e/", {"a", "", "b", "e", "c"}, {"", "b", "e"}, {"a", "c"}},
        {"between /a/ //", {"a", "b", "", "c"}, {"a", "b", ""}, {"c"}},
        {"inside /a/ //", {"a", "b", "", "c"}, {"b"}, {"a", "", "c"}},
        // outside takes an empty target of every kind.
        {"outside PATTERN // /x/", {"a", "", "b", "x", "c"}, {"a", "c"}, {"", "b", "x"}},
        {"outside REGEX // ANYOF //", {"a", "", "b", "", "c"}, {"a", "c"}, {"", "b", ""}},
    });
}

TEST(BlockSelect, InputGroupPrefixes)
{
    stagetable::CheckRouted({
        // The targets are tested case-insensitively; the records are written
        // as they came.
        {"between CASEI() /a/ /b/", {"A1", "x", "B2", "y", "a3"}, {"A1", "x", "B2", "a3"}, {"y"}},
        {"inside CASEI() ANYOF /xy/ /e/", {"Y", "q", "E", "x"}, {"q"}, {"Y", "E", "x"}},
        // Decoded targets are upper-cased too.
        {"between CASEI() x61 x62", {"A", "c", "b", "d", "a"}, {"A", "c", "b", "a"}, {"d"}},
        {"between CASEI() b01100001 /b/", {"a", "c", "B", "d"}, {"a", "c", "B"}, {"d"}},
        // A regular expression keeps its meaning: \d is not \D.
        {"between CASEI() REGEX /a\\d/ /b/", {"ad", "A1", "x", "B", "a2"}, {"A1", "x", "B", "a2"}, {"ad"}},
        {"between CASEI() REGEX /[a-c]\\w+/ REGEX /\\s*end/", {"Bz", "x", "  END", "q"}, {"Bz", "x", "  END"}, {"q"}},
        // ZONE: the targets are tested against the zone only.
        {"between ZONE(3-4) /ab/ /cd/", {"xxab", "ab", "yycd", "zz"}, {"xxab", "ab", "yycd"}, {"zz"}},
        {"inside ZONE( W2 ) /b/ /e/", {"a b", "x y", "c e", "d"}, {"x y"}, {"a b", "c e", "d"}},
        {"outside ZONE(F2) PATTERN /?/ 2", {"a", "x b", "c", "d"}, {"a", "d"}, {"x b", "c"}},
        {"between CASEI ( ZONE 2-* ) /ab/ /e/", {"xAB", "q", "zE", "k"}, {"xAB", "q", "zE"}, {"k"}},
    });
}

TEST(BlockOperands, RefusedWithTheirMessages)
{
    const char* const missing = "2019IE: Missing argument, delimited string expected.";
    stagetable::CheckRefusals("between", {
        {"", 2019, missing},
        {"CASEI()", 2019, missing},
        {"/a/", 2019, missing},
        {"/a/ 1", 2052, "2052IE: Invalid integer: 1, unsigned value in the range: 2 to 2147483647, expected."},
        {"/a/ 2147483648", 2052, "2052IE: Invalid integer: 2147483648"},
        // A number with letters after it is a string delimited by its digit.
        {"/a/ 5x", 2022, "2022IE: Missing termination delimiter: '5' expected at end of string: '5x'."},
        {"PATTERN // /b/", 2023, "2023IE"},
        {"/a/ REGEX //", 2023, "2023IE"},
        {"/a/ /b/ c", 2033, "2033IE: Unexpected argument: 'c'."},
        {"/a/ 3 c", 2033, "2033IE: Unexpected argument: 'c'."},
        {"REGEX /a(/ /b/", 2018, "2018IE: REGEX(ECMAScript): Error parsing expression: 'a('"},
        {"/a/ REGEX", 2019, missing},
    });
    stagetable::CheckRefusals("inside", {
        {"/a/ -1", 2052, "2052IE: Invalid integer: -1, unsigned value in the range: 0 to 2147483647, expected."},
        {"ANYOF // /b/", 2023, "2023IE"},
    });
    stagetable::CheckRefusals("outside", {
        {"/a/ 1", 2052, "2052IE: Invalid integer: 1, unsigned value in the range: 2 to 2147483647, expected."},
        {"//", 2019, missing},
    });
}

}  // namespace
