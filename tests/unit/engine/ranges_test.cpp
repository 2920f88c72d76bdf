// Range operands and the column, word and field cutters: the forms, the
// input and output modes, every refusal with its message, and the parts cut
// at the edges of a record.
#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <string>

#include "engine/operands.h"
#include "engine/stagemanager.h"
#include "tests/unit/engine/operandcall.h"

namespace {

using ductest::CallOnStage;
using ductest::StageLine;

constexpr int kMax = INT_MAX;

struct RangeCase {
    const char* name;
    const char* text;
    int mode;
    bool report;
    bool negativeFrom;
    bool ok;
    int code;
    int from;            // when ok
    int to;
    int form;
    long moved;          // where the cursor ends
    const char* message; // the message after the header, or "" for none
};

const RangeCase kRangeCases[] = {
    // The forms.
    {"Single", "5", 3, true, true, true, 0, 5, 5, 2, 1, ""},
    {"FromTo", "5-9", 3, true, true, true, 0, 5, 9, 0, 3, ""},
    {"FromSemicolonTo", "5;9", 3, true, true, true, 0, 5, 9, 0, 3, ""},
    {"FromLength", "5.3", 3, true, true, true, 0, 5, 7, 1, 3, ""},
    {"OpenEnd", "5-*", 3, true, true, true, 0, 5, kMax, 0, 3, ""},
    {"OpenStart", "*-9", 3, true, true, true, 0, 1, 9, 0, 3, ""},
    {"BothOpen", "*-*", 3, true, true, true, 0, 1, kMax, 0, 3, ""},
    {"BothOpenSemicolon", "*;*", 3, true, true, true, 0, 1, kMax, 0, 3, ""},
    {"BothNegative", "-3;-1", 3, true, true, true, 0, -3, -1, 0, 5, ""},
    {"MixedSigns", "2;-1", 3, true, true, true, 0, 2, -1, 0, 4, ""},
    {"MixedSignsHighStart", "9;-3", 3, true, true, true, 0, 9, -3, 0, 4, ""},
    {"NegativeEndsAtDash", "-3-5", 3, true, true, true, 0, -3, -3, 2, 2, ""},
    {"BlanksAroundDash", "5 - 9", 3, true, true, true, 0, 5, 5, 2, 2, ""},
    {"LeadingAndTrailingSkipped", "  5-9   rest", 3, true, true, true, 0, 5, 9, 0, 8, ""},
    {"LengthUpToTheLargest", "2147483000.648", 3, true, true, true, 0, 2147483000, kMax, 1, 14, ""},
    // The end before the start: always reported.
    {"EndBeforeStart", "9-5", 3, false, true, false, -4, 0, 0, 0, 0,
     "2004IE: Invalid 'from-to' combination. from: 9 to: 5. 'from' must be <= 'to'."},
    {"NegativeEndBeforeStart", "-1;-3", 3, false, true, false, -4, 0, 0, 0, 0,
     "2004IE: Invalid 'from-to' combination. from: -1 to: -3. 'to' must be >= 'from'."},
    // A length is a positive count; its end is computed without overflow.
    {"ZeroLength", "5.0", 3, false, true, false, -4, 0, 0, 0, 0,
     "2052IE: Invalid integer: 0, unsigned value in the range: 1 to 2147483647, expected."},
    {"NegativeLength", "5.-2", 3, false, true, false, -4, 0, 0, 0, 0,
     "2052IE: Invalid integer: -2, unsigned value in the range: 1 to 2147483647, expected."},
    {"LengthOverflows", "2147483000.1000", 3, true, true, false, -4, 0, 0, 0, 0,
     "2025IE: Overflow on integer: 'to' column, maximum integer value is: 2147483647."},
    {"LengthOverflowsQuietly", "2147483000.1000", 3, false, true, false, -4, 0, 0, 0, 0, ""},
    {"LengthByOne", "2147483000.649", 3, true, true, false, -4, 0, 0, 0, 0, "2025IE: "},
    {"StarAsLength", "5.*", 3, true, true, false, -9, 0, 0, 0, 0, "2009IE: Invalid argument: '*', integer expected."},
    // Numbers out of range: always reported.
    {"ZeroStart", "0", 3, false, true, false, -4, 0, 0, 0, 0,
     "2051IE: Invalid integer: 0, signed values in the ranges: -2147483647 to -1, 1 to 2147483647, expected."},
    {"ZeroStartUnsigned", "0-5", 3, false, false, false, -4, 0, 0, 0, 0,
     "2052IE: Invalid integer: 0, unsigned value in the range: 1 to 2147483647, expected."},
    {"NegativeStartRefused", "-5", 3, false, false, false, -4, 0, 0, 0, 0,
     "2052IE: Invalid integer: -5, unsigned value in the range: 1 to 2147483647, expected."},
    // Missing and malformed: reported only with the flag.
    {"Missing", "   ", 3, true, true, false, -5, 0, 0, 0, 0, "2020IE: Missing argument, integer expected."},
    {"MissingQuietly", "", 3, false, true, false, -5, 0, 0, 0, 0, ""},
    {"StarAlone", "*", 3, true, true, false, -9, 0, 0, 0, 0, "2015IE: Missing argument: ''-' or ';'' expected."},
    {"StarAloneQuietly", "*", 3, false, true, false, -9, 0, 0, 0, 0, ""},
    {"StarThenOther", "*x", 3, true, true, false, -9, 0, 0, 0, 0,
     "2005IE: Invalid argument: 'x', '-' or ';' expected."},
    {"StarThenPoint", "*.3", 3, true, true, false, -9, 0, 0, 0, 0, "2005IE: Invalid argument: '.3', '-' or ';'"},
    {"NotANumber", "x-5", 3, true, true, false, -1, 0, 0, 0, 0, "2009IE: Invalid argument: 'x-5', integer expected."},
    {"StrayCharacters", "5x", 3, true, true, false, -1, 0, 0, 0, 0,
     "2024IE: Invalid argument, non numeric character(s) in: '5x', integer expected."},
    {"StrayCharactersUnsigned", "5x", 3, true, false, false, -1, 0, 0, 0, 0, "2062IE: "},
    {"NothingAfterDash", "5-", 3, true, true, false, -5, 0, 0, 0, 0,
     "2060IE: Missing argument, unsigned integer expected."},
    {"NothingAfterSemicolon", "5;", 3, true, true, false, -5, 0, 0, 0, 0, "2020IE: Missing argument, integer expected."},
    {"NothingAfterPoint", "5.", 3, true, true, false, -5, 0, 0, 0, 0, "2020IE: Missing argument, integer expected."},
    {"NothingAfterPointQuietly", "5.", 3, false, true, false, -5, 0, 0, 0, 0, ""},
    {"NoNumberAfterDash", "5-x", 3, true, true, false, -1, 0, 0, 0, 0,
     "2061IE: Invalid argument: 'x', unsigned integer expected."},
    {"NoNumberAfterSemicolon", "5;x", 3, true, true, false, -1, 0, 0, 0, 0,
     "2009IE: Invalid argument: 'x', integer expected."},
    // Output ranges: no negative numbers, no open end.
    {"OutputOpenEnd", "5-*", 4, true, true, false, -9, 0, 0, 0, 0,
     "2046IE: Invalid output group '5-*', 'to/for' integer position or length expected."},
    {"OutputOpenEndQuietly", "*-*", 4, false, true, false, -9, 0, 0, 0, 0, ""},
    {"OutputOpenStart", "*-9", 4, true, true, true, 0, 1, 9, 0, 3, ""},
    {"OutputLength", "3.4", 4, true, true, true, 0, 3, 6, 1, 3, ""},
    {"OutputNegative", "-5", 4, false, true, false, -4, 0, 0, 0, 0,
     "2052IE: Invalid integer: -5, unsigned value in the range: 1 to 2147483647, expected."},
    {"OutputNegativeEnd", "5;-1", 4, false, true, false, -4, 0, 0, 0, 0, "2052IE: Invalid integer: -1, unsigned"},
};

void PrintTo(const RangeCase& c, std::ostream* os)
{
    *os << c.text;
}

class RangeTable : public ::testing::TestWithParam<RangeCase> {};

TEST_P(RangeTable, FormsAndRefusals)
{
    const RangeCase& c = GetParam();
    const std::string text = c.text;
    auto call = CallOnStage("", [&](CStageManager& m, CProcess& stage, CStage&) {
        SRangeArg r(&stage);
        const char* cursor = text.c_str();
        r.m_cursor = &cursor;
        r.m_mode = c.mode;
        r.m_report = c.report;
        r.m_negativeFrom = c.negativeFrom;
        bool ok = m.GetRange(&r);
        std::ostringstream out;
        out << ok << ' ' << r.m_code << ' ' << r.m_from << ' ' << r.m_to << ' ' << r.m_mode << ' '
            << (cursor - text.c_str());
        return out.str();
    });
    ASSERT_TRUE(call.finished) << call.console;
    std::istringstream in(call.result);
    int ok = 0, code = 0, from = 0, to = 0, mode = 0;
    long moved = 0;
    in >> ok >> code >> from >> to >> mode >> moved;
    EXPECT_EQ(c.ok, ok != 0);
    EXPECT_EQ(c.code, code);
    if (c.ok) {
        EXPECT_EQ(c.from, from);
        EXPECT_EQ(c.to, to);
        EXPECT_EQ(c.form, mode);
    } else {
        // The mode is written only on success.
        EXPECT_EQ(c.mode, mode);
    }
    EXPECT_EQ(c.moved, moved);
    ductest::ExpectMessage(call.console, call.rc, c.message);
}

INSTANTIATE_TEST_SUITE_P(Ranges, RangeTable, ::testing::ValuesIn(kRangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RangeRequest, TrailingSetEndsTheNumbersAndOutputModeSticks)
{
    auto call = CallOnStage("", [](CStageManager& m, CProcess& stage, CStage&) {
        std::ostringstream out;
        // A closing parenthesis that the caller adds ends the range, unskipped.
        const char* text = "2-4) rest";
        const char* cursor = text;
        SRangeArg r(&stage);
        r.m_cursor = &cursor;
        r.m_report = true;
        r.m_trailing += ')';
        r.m_skipTrailing = false;
        out << m.GetRange(&r) << ' ' << r.m_from << ' ' << r.m_to << ' ' << (cursor - text) << '\n';
        // An output range clears the negative flags for good; the reused
        // request's mode is now the form found.
        const char* text2 = "1-2 3";
        cursor = text2;
        SRangeArg o(&stage);
        o.m_cursor = &cursor;
        o.m_mode = SRangeArg::OUTPUT_RANGE;
        out << m.GetRange(&o) << ' ' << o.m_negativeFrom << o.m_negativeTo << ' ' << o.m_mode << ' '
            << m.GetRange(&o) << ' ' << o.m_mode << ' ' << o.m_from << '\n';
        // A failure leaves the values found so far.
        const char* text3 = "7-x";
        cursor = text3;
        SRangeArg f(&stage);
        f.m_cursor = &cursor;
        out << m.GetRange(&f) << ' ' << f.m_from << ' ' << (cursor - text3);
        return out.str();
    });
    ASSERT_TRUE(call.finished) << call.console;
    EXPECT_EQ("1 2 4 3\n1 00 0 1 2 3\n0 7 0", call.result);
    EXPECT_EQ("", call.console);
}

// A character range reports a missing count or last character even with the
// report flag off: the first character already made it a range.
TEST(CharacterRange, IncompleteRangesReportedWithTheFlagOff)
{
    const struct {
        const char* text;
        bool ok;
        const char* list;
        const char* message;
    } cases[] = {
        {"a.", false, "", "2060IE: Missing argument, unsigned integer expected."},
        {"a-", false, "", "2035IE: Missing argument, single character, two byte hexchar or eight byte binchar"},
        {"a-e", true, "abcde", ""},
        {"a.3", true, "abc", ""},
    };
    for (const auto& c : cases) {
        const std::string text = c.text;
        auto call = CallOnStage("", [&](CStageManager& m, CProcess& stage, CStage&) {
            SCharRangeArg r(&stage);
            std::string list;
            const char* cursor = text.c_str();
            r.m_cursor = &cursor;
            r.m_wantList = true;
            r.m_list = &list;
            bool ok = m.GetCharRange(&r);
            return std::to_string(ok) + list;
        });
        ASSERT_TRUE(call.finished) << call.console;
        EXPECT_EQ(std::to_string(c.ok) + c.list, call.result) << text;
        if (*c.message == '\0') {
            EXPECT_EQ("", call.console) << text;
        } else {
            EXPECT_NE(std::string::npos, call.console.find(StageLine(c.message))) << call.console;
        }
    }
}

enum Cutter { kColumns, kWords, kFields };

struct ExtractCase {
    const char* name;
    Cutter cutter;
    const char* separators;  // null for the default
    const char* record;
    int from;
    int to;
    const char* part;
    int first;  // the 0-based positions asked for
    int last;
};

const ExtractCase kExtractCases[] = {
    {"ColumnsMiddle", kColumns, nullptr, "abcdef", 2, 4, "bcd", 1, 3},
    {"ColumnsFromEnd", kColumns, nullptr, "abcdef", -2, -1, "ef", 4, 5},
    {"ColumnsEndJustBeforeStartTakesOne", kColumns, nullptr, "abcdef", 5, -3, "e", 4, 4},
    {"ColumnsEndBeforeStart", kColumns, nullptr, "abcdef", 5, -4, "", 4, 2},
    {"ColumnsBeyondTheEnd", kColumns, nullptr, "abcdef", 8, 9, "", 7, 8},
    {"ColumnsWhole", kColumns, nullptr, "abcdef", 1, kMax, "abcdef", 0, kMax - 1},
    {"ColumnsStartBeforeTheRecord", kColumns, nullptr, "abcdef", -9, 2, "ab", 0, 1},
    {"ColumnsEmptyRecord", kColumns, nullptr, "", 1, kMax, "", -1, -3},
    {"WordSecond", kWords, ",", ",,one,two,,three,", 2, 2, "two", 6, 8},
    {"WordLast", kWords, ",", ",,one,two,,three,", -1, -1, "three", 11, 15},
    {"WordsToBeyondKeepTrailingSeparators", kWords, ",", ",,one,two,,three,", 2, 9, "two,,three,", 6, 16},
    {"WordsFromBeforeKeepLeadingSeparators", kWords, ",", ",,one,two,,three,", -9, -2, ",,one,two", 0, 8},
    {"WordsEndBeforeTheRecord", kWords, ",", ",,one,two,,three,", -9, -5, "", -1, -1},
    {"WordBeyondTheLast", kWords, ",", ",,one,two,,three,", 4, 4, "", 17, 16},
    {"WordsEndBeforeStart", kWords, ",", "a,b,c", 3, -3, "", -1, -1},
    {"WordsSeveralSeparators", kWords, ", ;", "a, b;;c", 2, 3, "b;;c", 3, 6},
    {"WordsDefaultSeparators", kWords, nullptr, "  one\ttwo\nthree ", -2, -2, "two", 6, 8},
    {"WordsOnlySeparators", kWords, ",", ",,,", 1, 1, "", 3, 2},
    {"WordsEmptyRecord", kWords, ",", "", 1, kMax, "", -1, -1},
    {"FieldEmpty", kFields, ",", "a,,b", 2, 2, "", 2, 1},
    {"FieldThird", kFields, ",", "a,,b", 3, 3, "b", 3, 3},
    {"FieldEmptyFromEnd", kFields, ",", "a,,b", -2, -2, "", 2, 1},
    {"FieldsFromEndTakeTheSeparator", kFields, ",", "a,,b", -2, -1, ",b", 2, 3},
    {"FieldFirstFromEnd", kFields, ",", "a,,b", -3, -3, "a", 0, 0},
    {"FieldBeyondTheLast", kFields, ",", "a,,b", 4, 4, "", 4, 4},
    {"FieldsAllFromBefore", kFields, ",", "a,,b", -4, -1, "a,,b", 0, 3},
    {"FieldsEndBeforeTheRecord", kFields, ",", "a,,b", -5, -4, "", -1, -1},
    {"FieldsToBeyond", kFields, ",", "a,,b", 2, 9, ",b", 2, 4},
    {"FieldsSeveralSeparators", kFields, ",;", "a;b,c", 2, 2, "b", 2, 2},
    {"FieldTrailingEmpty", kFields, ",", "a,", -1, -1, "", 2, 1},
    {"FieldsEmptyRecord", kFields, ",", "", 1, 1, "", -1, -1},
};

void PrintTo(const ExtractCase& c, std::ostream* os)
{
    *os << c.record << ' ' << c.from << ' ' << c.to;
}

class ExtractTable : public ::testing::TestWithParam<ExtractCase> {};

void Cut(Cutter cutter, SExtractArg* arg)
{
    if (cutter == kColumns)
        CStageManager::ExtractColumns(arg);
    else if (cutter == kWords)
        CStageManager::ExtractWords(arg);
    else
        CStageManager::ExtractFields(arg);
}

TEST_P(ExtractTable, PartAndPositions)
{
    const ExtractCase& c = GetParam();
    const std::string record = c.record;
    std::string part = "stale";
    SExtractArg text;
    text.m_in = &record;
    text.m_out = &part;
    if (c.separators != nullptr)
        text.m_separators = c.separators;
    text.m_from = c.from;
    text.m_to = c.to;
    Cut(c.cutter, &text);
    EXPECT_EQ(c.part, part);
    // Text only: the range is left as it was.
    EXPECT_EQ(c.from, text.m_from);
    EXPECT_EQ(c.to, text.m_to);

    SExtractArg where = text;
    where.m_from = c.from;
    where.m_to = c.to;
    where.m_out = nullptr;
    where.m_wantText = false;
    where.m_wantPositions = true;
    Cut(c.cutter, &where);
    EXPECT_EQ(c.first, where.m_from);
    EXPECT_EQ(c.last, where.m_to);
}

INSTANTIATE_TEST_SUITE_P(Ranges, ExtractTable, ::testing::ValuesIn(kExtractCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Extract, BytesBeyondAsciiAndNulAreOrdinaryCharacters)
{
    const std::string record("a\0b\xff" "c", 5);
    std::string part;
    SExtractArg arg;
    arg.m_in = &record;
    arg.m_out = &part;
    arg.m_separators = std::string("\xff", 1);
    arg.m_from = 2;
    arg.m_to = 2;
    CStageManager::ExtractWords(&arg);
    EXPECT_EQ("c", part);
    arg.m_from = 1;
    arg.m_to = 1;
    CStageManager::ExtractFields(&arg);
    EXPECT_EQ(std::string("a\0b", 3), part);
    arg.m_from = 2;
    arg.m_to = 3;
    CStageManager::ExtractColumns(&arg);
    EXPECT_EQ(std::string("\0b", 2), part);
}

}  // namespace
