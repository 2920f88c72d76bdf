// The locate and Omitor stages through pipe: each operand kind, the input
// groups and their separators, the record-count windows, the secondary
// output, the refusals and a comparison on a field that is no number.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/stage_table.h"
#include "tests/harness/pipe_runner.h"

namespace {

using ductest::PipeRun;
using ductest::RunPipe;
using ductest::Has;

using ductest::RunResult;
using ductest::Sandbox;

using ductest::Records;

// literal stages that write the records in order: each writes its own
// record before those it copies, so the last one written comes first.
std::string Source(const Records& list)
{
    std::string spec;
    for (size_t i = list.size(); i-- > 0;) {
        char delimiter = '/';
        for (char c : std::string("/,:#=@"))
            if (list[i].find(c) == std::string::npos) {
                delimiter = c;
                break;
            }
        spec += std::string(spec.empty() ? "" : " | ") + "literal " + delimiter + list[i] + delimiter;
    }
    return spec;
}

TEST(LocateSelect, TargetKindsAndCase)
{
    stagetable::CheckRouted({
        // No operands: the length against column 1.
        {"locate", {"a", "", "b", "", "c"}, {"a", "b", "c"}, {"", ""}},
        // A single column alone tests the length; a negative one its size too.
        {"locate 5", {"abcd", "abcde", "abcdef"}, {"abcde", "abcdef"}, {"abcd"}},
        {"locate -5", {"abcd", "abcde", "abcdef"}, {"abcde", "abcdef"}, {"abcd"}},
        {"locate /abc/", {"xabcx", "ABC", "ab c"}, {"xabcx"}, {"ABC", "ab c"}},
        {"locate STRING /abc/", {"abc", "abd"}, {"abc"}, {"abd"}},
        // The first byte again and again before a match, a match at the very
        // end, a part of the target cut by the record's end, and a target
        // longer than a short one.
        {"locate /aab/", {"aaaab", "aaaa", "aab", "xaa", "b"}, {"aaaab", "aab"}, {"aaaa", "xaa", "b"}},
        // Targets of one and two bytes, a record as long as the target and an empty one.
        {"locate /b/", {"abc", "b", "a", ""}, {"abc", "b"}, {"a", ""}},
        {"locate /ab/", {"aab", "ab", "ba", "a", "xaxb"}, {"aab", "ab"}, {"ba", "a", "xaxb"}},
        {"locate /needle/", {"a needle", "needl", "eneedle", "needlE"}, {"a needle", "eneedle"}, {"needl", "needlE"}},
        {"locate /0123456789abcdefg/", {"x0123456789abcdefg", "0123456789abcdef"}, {"x0123456789abcdefg"},
         {"0123456789abcdef"}},
        {"locate ANYCASE /abc/", {"xABcx", "aBc", "abd"}, {"xABcx", "aBc"}, {"abd"}},
        {"locate anyc str /ABC/", {"abc", "abd"}, {"abc"}, {"abd"}},
        // Either case of the first byte, the upper one failing before the lower one
        // matches; a first byte that is no letter; a target longer than a short one.
        {"locate ANYCASE /needle/", {"NEEDLx needle", "Needle", "xneedlE", "needl", "NEEDLneedl"},
         {"NEEDLx needle", "Needle", "xneedlE"}, {"needl", "NEEDLneedl"}},
        {"locate ANYCASE /1a/", {"x1A", "1b", "1a", "a1"}, {"x1A", "1a"}, {"1b", "a1"}},
        {"locate ANYCASE /0123456789abcdefg/", {"x0123456789ABCDEFg", "0123456789abcdef"}, {"x0123456789ABCDEFg"},
         {"0123456789abcdef"}},
        {"locate x616263", {"abc", "ab"}, {"abc"}, {"ab"}},
        {"locate ANYOF /xyz/", {"abz", "abc", "y"}, {"abz", "y"}, {"abc"}},
        {"locate ANYCASE ANY /xyz/", {"aBZ", "abc"}, {"aBZ"}, {"abc"}},
        {"locate PATTERN /a*c/", {"abbc", "abcd", "ac"}, {"abbc", "ac"}, {"abcd"}},
        {"locate PAT /a?c/", {"abc", "ac"}, {"abc"}, {"ac"}},
        {"locate ANYCASE PATTERN /a*c/", {"ABBC", "abCd"}, {"ABBC"}, {"abCd"}},
        // The whole text must match, not a part of it.
        {"locate REGEX /a.c/", {"abc", "xabc", "abcx"}, {"abc"}, {"xabc", "abcx"}},
        {"locate REG /[a-c]+/", {"abcab", "abd"}, {"abcab"}, {"abd"}},
        // ANYCASE compiles the expression as written, case-insensitive.
        {"locate ANYCASE REGEX /[a-c]+x/", {"ABCX", "abcx", "aBcX", "abdx"}, {"ABCX", "abcx", "aBcX"}, {"abdx"}},
        {"locate ANYCASE REGEX /\\w+z/", {"abZ", "ab1"}, {"abZ"}, {"ab1"}},
    });
}

TEST(LocateSelect, Comparisons)
{
    stagetable::CheckRouted({
        {"locate < 10", {"9", "10", "11", "-3"}, {"9", "-3"}, {"10", "11"}},
        {"locate <= 10", {"9", "10", "11"}, {"9", "10"}, {"11"}},
        {"locate == 2.5", {"2.5", "25e-1", "2.50", "3"}, {"2.5", "25e-1", "2.50"}, {"3"}},
        {"locate != 2.5", {"2.5", "3"}, {"3"}, {"2.5"}},
        {"locate >= 1e2", {"100", "99.9", "1e3"}, {"100", "1e3"}, {"99.9"}},
        {"locate > -1", {"0", "-1", "-2"}, {"0"}, {"-1", "-2"}},
        // Leading blanks are skipped and the number ends at the next blank.
        {"locate > 5", {"  7 apples", "3 pears"}, {"  7 apples"}, {"3 pears"}},
        // On a word of the record.
        {"locate W2 > 5", {"a 7 b", "a 3 b"}, {"a 7 b"}, {"a 3 b"}},
        {"locate FS /,/ F3 == 4", {"1,2,4", "1,2,5"}, {"1,2,4"}, {"1,2,5"}},
    });
}

TEST(LocateSelect, InputGroupsAndSeparators)
{
    stagetable::CheckRouted({
        {"locate 1-3 /ab/", {"abx", "xab", "xxab"}, {"abx", "xab"}, {"xxab"}},
        {"locate 3.2 /cd/", {"abcde", "abxcd"}, {"abcde"}, {"abxcd"}},
        {"locate -2;-1 /yz/", {"xyz", "yzx"}, {"xyz"}, {"yzx"}},
        {"locate 5-* /x/", {"xxxx", "aaaax"}, {"aaaax"}, {"xxxx"}},
        {"locate WORDS 2 /b/", {"a b c", "b a c", "a bb"}, {"a b c", "a bb"}, {"b a c"}},
        // W followed at once by 2 is WORDS 2.
        {"locate W2 /b/", {"a b c", "b a c"}, {"a b c"}, {"b a c"}},
        {"locate WORD -1 /z/", {"a b z", "z b a"}, {"a b z"}, {"z b a"}},
        {"locate WS /,/ W2 /b/", {"a,b,c", "a b,c"}, {"a,b,c"}, {"a b,c"}},
        {"locate FIELDS 2 /b/", {"a b", "ab"}, {"a b"}, {"ab"}},
        {"locate FS /;/ F2-3 /x/", {"a;b;x", "a;b;c;x", "x;;"}, {"a;b;x"}, {"a;b;c;x", "x;;"}},
        {"locate FS SPACE F2 /b/", {"a b", "a  b"}, {"a b"}, {"a  b"}},
        {"locate WORDSEPARATOR x2C W2 /b/", {"a,b,c", "a b,c"}, {"a,b,c"}, {"a b,c"}},
        {"locate fieldsep /;/ F2 /b/", {"a;b", "b;a"}, {"a;b"}, {"b;a"}},
        // Either range may hold the target; one that matches ends the scan.
        {"locate (1-2 5-6) /ab/", {"abxxxx", "xxxxab", "xxabxx"}, {"abxxxx", "xxxxab"}, {"xxabxx"}},
        // A separator given in the first group carries to the later ones.
        {"locate (WS /,/ W1 W3) /q/", {"q,a,b", "a,b,q", "a,q,b", "a q,b"}, {"q,a,b", "a,b,q", "a q,b"}, {"a,q,b"}},
        {"locate (FS /,/ F1 FS /;/ F2) /q/", {"q,x;y", "a;q", "x,q"}, {"q,x;y", "a;q"}, {"x,q"}},
        {"locate (3)", {"ab", "abc"}, {"abc"}, {"ab"}},
        {"locate ANYCASE (W1 W2) /B/", {"x b", "B y", "x y"}, {"x b", "B y"}, {"x y"}},
    });
}

TEST(LocateWindows, CountsAndSeparators)
{
    stagetable::CheckRouted({
        // BEFORE: the held records go with the match; pushed-out ones go
        // to output 1 late, and those left at the end go there too.
        {"locate /x/ 2 BEFORE", {"a", "b", "c", "x", "d", "e"}, {"b", "c", "x"}, {"a", "d", "e"}},
        {"locate /x/ 2 BEFORE /--/", {"a", "b", "c", "x", "d", "x", "e"}, {"b", "c", "x", "--", "d", "x", "--"},
         {"a", "e"}},
        {"locate /x/ 1 BEFORE //", {"x", "a", "x"}, {"x", "", "a", "x", ""}, {}},
        // AFTER: a match inside a window does not extend it; touching
        // windows still get their separator between them.
        {"locate /x/ 2 AFTER", {"a", "x", "b", "c", "d"}, {"x", "b", "c"}, {"a", "d"}},
        {"locate /x/ 1 AFTER", {"x", "x", "x", "a", "b"}, {"x", "x", "x", "a"}, {"b"}},
        {"locate /x/ 1 AFTER /--/", {"x", "a", "x", "b", "c"}, {"x", "a", "--", "x", "b", "--"}, {"c"}},
        {"locate /x/ 2 AFTER /--/", {"a", "x", "x", "b", "c"}, {"x", "x", "b", "--"}, {"a", "c"}},
        {"locate /x/ 2 AFTER /--/", {"x", "a"}, {"x", "a", "--"}, {}},
        // BOTH (the default): records before and after each match.
        {"locate /x/ 1", {"a", "b", "x", "c", "d"}, {"b", "x", "c"}, {"a", "d"}},
        {"locate /x/ 1 BOTH /--/", {"a", "x", "b", "c", "x", "d", "e"}, {"a", "x", "b", "--", "c", "x", "d", "--"},
         {"e"}},
        // A window complete at the end has one separator; an open one gets it then.
        {"locate /x/ 2 BOTH /--/", {"x", "a", "b"}, {"x", "a", "b", "--"}, {}},
        {"locate /x/ 2 BOTH /--/", {"a", "x", "b"}, {"a", "x", "b", "--"}, {}},
        {"locate /x/ 2 BOTH /--/", {"q", "r", "s", "x"}, {"r", "s", "x", "--"}, {"q"}},
        // No target and a count: the length decides.
        {"locate 3 1 AFTER", {"ab", "abc", "a", "b"}, {"abc", "a"}, {"ab", "b"}},
    });
}

TEST(OmitorSelect, ExchangesTheOutputsOfLocate)
{
    const std::pair<const char*, Records> cases[] = {
        {"/x/", {"a", "x", "b"}},
        {"ANYCASE REGEX /a.c/", {"ABC", "abcd", "aXc"}},
        {"W2 >= 3", {"a 1", "a 3", "a 4"}},
        {"/x/ 2 BEFORE /--/", {"a", "b", "c", "x", "d"}},
        {"/x/ 1 AFTER /--/", {"x", "a", "x", "b", "c"}},
        {"/x/ 1 BOTH /--/", {"a", "x", "b", "c", "x", "d", "e"}},
    };
    for (const auto& [operands, records] : cases) {
        SCOPED_TRACE(operands);
        ductest::NetRun locate = ductest::RunStage(std::string("locate ") + operands, records, true);
        ductest::NetRun omitor = ductest::RunStage(std::string("omitor ") + operands, records, true);
        EXPECT_EQ(0, omitor.rc) << omitor.err;
        EXPECT_EQ(locate.out[0], omitor.out[1]);
        EXPECT_EQ(locate.out[1], omitor.out[0]);
    }
    stagetable::CheckRouted({{"omitor /x/", {"a", "x", "b"}, {"a", "b"}, {"x"}}});
    stagetable::CheckRouted({{"omit /x/", {"a", "x", "b"}, {"a", "b"}, {"x"}}});
}

TEST(OmitorSelect, WithoutASecondaryOutputTheMatchesAreDropped)
{
    Sandbox box;
    PipeRun run = RunPipe(box, Source({"a", "x1", "b", "x2"}) + " | omitor /x/ | sink FILE out");
    EXPECT_EQ(0, run.rc) << run.result.err;
    EXPECT_EQ("a\nb\n", box.ReadFile("out"));
}

TEST(LocateSelect, PrimaryAloneDropsTheOthersAndShowsOnTheConsole)
{
    Sandbox box;
    PipeRun run = RunPipe(box, "literal /b/ | literal /a/ | loc /a/ | console");
    EXPECT_EQ(0, run.rc) << run.result.err;
    EXPECT_TRUE(Has(run.result.err, "a")) << run.result.err;
    EXPECT_FALSE(Has(run.result.err, "b")) << run.result.err;

    // Many records through a held window: the ring of held records keeps
    // their order however often it turns over.
    PipeRun many = RunPipe(box, "(end ?) gen 1000 PREFIX r | l: locate /r500/ 7 BEFORE | sink FILE out0"
                                " ? l: | sink FILE out1");
    EXPECT_EQ(0, many.rc) << many.result.err;
    EXPECT_EQ("r493\nr494\nr495\nr496\nr497\nr498\nr499\nr500\n", box.ReadFile("out0"));
    std::string expected;
    for (int i = 1; i <= 1000; ++i)
        if (i < 493 || i > 500)
            expected += "r" + std::to_string(i) + "\n";
    EXPECT_EQ(expected, box.ReadFile("out1"));
}

TEST(LocateRun, FieldThatIsNoNumberEndsTheStageAfterTheEarlierRecords)
{
    Sandbox box;
    PipeRun run = RunPipe(box, "(end ?) " + Source({"1", "2", "x", "3"}) +
                                   " | l: locate < 10 | sink FILE out0 ? l: | sink FILE out1");
    EXPECT_TRUE(Has(run.result.err, "2032RE: Stream: 0, Rec: 3, Invalid value: 'x'")) << run.result.err;
    EXPECT_TRUE(Has(run.result.err, "Type(LOCATE)")) << run.result.err;
    EXPECT_EQ(2032, run.rc) << run.result.err;
    EXPECT_EQ("1\n2\n", box.ReadFile("out0"));
    EXPECT_EQ("", box.ReadFile("out1"));

    // An empty field has no number either.
    PipeRun empty = RunPipe(box, Source({"5", "", "6"}) + " | locate W1 > 1 | sink FILE out0");
    EXPECT_TRUE(Has(empty.result.err, "2031RE: Stream: 0, Rec: 2, Missing argument")) << empty.result.err;
    EXPECT_EQ("5\n", box.ReadFile("out0"));
}

TEST(LocateOperands, RefusedWithTheirMessages)
{
    stagetable::CheckRefusals("locate", {
        {"()", 2009, "2009IE: Invalid argument: ')', integer expected."},
        {"(1-3", 2015, "2015IE: Missing argument: ')' expected."},
        {"(1-3 abc)", 2005, "2005IE: Invalid argument: 'abc)', ')' expected."},
        {"(1-3 5abc) /x/", 2024, "2024IE: Invalid argument, non numeric character(s) in: '5abc'"},
        {"WS", 2019, "2019IE: Missing argument, delimited string expected."},
        {"FIELDSEPARATOR //", 2023, "2023IE: Null delimited string at: '//'."},
        {"ANYCASE", 2019, "2019IE: Missing argument, delimited string expected."},
        {"1-5", 2019, "2019IE: Missing argument, delimited string expected."},
        {"REGEX", 2019, "2019IE: Missing argument, delimited string expected."},
        {"STRING", 2019, "2019IE: Missing argument, delimited string expected."},
        {"<", 2031, "2031IE: Missing argument, double-precision floating-point value expected."},
        {"== abc", 2032, "2032IE: Invalid value: 'abc'"},
        {"WORDS", 2020, "2020IE: Missing argument, integer expected."},
        {"WORDS x /a/", 2009, "2009IE: Invalid argument: 'x /a/', integer expected."},
        {"5.2147483647 /a/", 2025, "2025IE: Overflow on integer: 'to' column, maximum integer value is: 2147483647."},
        {"(1-3 2.2147483647) /a/", 2025, "2025IE: Overflow on integer: 'to' column"},
        {"5-3 /a/", 2004, "2004IE: Invalid 'from-to' combination. from: 5 to: 3."},
        {"/a/ 0", 2052, "2052IE: Invalid integer: 0"},
        {"/a/ 2 AFTER /s/ more", 2033, "2033IE: Unexpected argument: 'more'."},
        {"REGEX /a(/", 2018, "2018IE: REGEX(ECMAScript): Error parsing expression: 'a('"},
        // A string that is not required and does not parse is the record count.
        {"/abc", 2061, "2061IE: Invalid argument: '/abc', unsigned integer expected."},
        {"STRING /abc", 2022, "2022IE: Missing termination delimiter: '/' expected at end of string: '/abc'."},
    });
}

}  // namespace

namespace {

// Text with NUL bytes in it, whole.
template <size_t N>
std::string Bytes(const char (&text)[N])
{
    return std::string(text, N - 1);
}

TEST(LocateFiles, SelectsTheLinesOfAFile)
{
    Sandbox box;
    // A NUL byte is an ordinary byte of its record, before and after the target.
    box.WriteFile("in.txt", Bytes("ok 1\nan error 2\nok 3\nERROR 4\nx\0error 5\n\0"));
    PipeRun run = RunPipe(box, "(end ~) < in.txt | l: locate /error/ | sink FILE out0 ~ l: | sink FILE out1");
    EXPECT_EQ(0, run.rc) << run.result.err;
    EXPECT_EQ(Bytes("an error 2\nx\0error 5\n"), box.ReadFile("out0"));
    EXPECT_EQ(Bytes("ok 1\nok 3\nERROR 4\n\0\n"), box.ReadFile("out1"));

    PipeRun omit = RunPipe(box, "< in.txt | omitor ANYCASE /ERROR/ | sink FILE out0");
    EXPECT_EQ(0, omit.rc) << omit.result.err;
    EXPECT_EQ(Bytes("ok 1\nok 3\n\0\n"), box.ReadFile("out0"));

    // File to file, as a user filters a log.
    PipeRun files = RunPipe(box, "< in.txt | locate ANYCASE (W1 W2) /ERROR/ | > out.txt");
    EXPECT_EQ(0, files.rc) << files.result.err;
    EXPECT_EQ(Bytes("an error 2\nERROR 4\nx\0error 5\n"), box.ReadFile("out.txt"));
}

TEST(LocateFiles, NestedRepeatOnRecordsOfTheLongestLength)
{
    // A backtracking matcher takes exponential time on (a+)+b against a run
    // of letters a; these records are as long as the settings allow.
    Sandbox box;
    const std::string record(65536, 'a');
    const std::string ending = record.substr(1) + "b";
    box.WriteFile("in.txt", record + "\n" + ending + "\n" + record);
    PipeRun run =
        RunPipe(box, "(end ~) < in.txt | l: locate regex /(a+)+b/ | sink FILE out0 ~ l: | sink FILE out1");
    EXPECT_EQ(0, run.rc) << run.result.err;
    EXPECT_EQ(ending + "\n", box.ReadFile("out0"));
    EXPECT_EQ(record + "\n" + record + "\n", box.ReadFile("out1"));
}

}  // namespace

namespace {

TEST(LocateFiles, BackReferenceOnRecordsOfTheLongestLength)
{
    // A back reference is matched by the backtracking matcher, which goes
    // deeper than 64 MiB on a record this long: the stage's stack holds it.
    Sandbox box;
    const std::string record(65536, 'a');
    box.WriteFile("in.txt", record);
    PipeRun run = RunPipe(box, "< in.txt | locate regex /(a)((([ab])))*\\1/ | sink FILE out0");
    EXPECT_EQ(0, run.rc) << run.result.err;
    EXPECT_EQ(0, run.result.signal);
    EXPECT_EQ(record + "\n", box.ReadFile("out0"));
}

}  // namespace
