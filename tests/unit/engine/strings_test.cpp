// Character and string operands: delimited strings, hexchars and binchars,
// single characters and character ranges, with every refusal, its result code,
// where the cursor ends and the exact message.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "engine/operands.h"
#include "engine/stagemanager.h"
#include "tests/unit/engine/operandcall.h"

namespace {

using ductest::CallOnStage;
using ductest::StageLine;

// Strings may hold any byte but NUL: they cross from the child as hex.
std::string ToHex(const std::string& s)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : s) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

std::string FromHex(const std::string& hex)
{
    std::string s;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        s += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return s;
}

struct Outcome {
    bool finished = false;
    bool ok = false;
    int code = 0;
    int kind = 0;
    long moved = -1;
    std::string out;    // the output string (GetString, GetChar, the converters)
    std::string first;  // GetCharRange
    std::string last;
    std::string list;
    std::string console;
    unsigned rc = 0;
};

// Runs one call in a child for stage "locate" on `text`. The request's code
// and kind start at 77 and 5 so that a call that leaves them is seen.
Outcome CallString(const std::string& text, const std::function<void(SStringArg&)>& setup,
                   bool (CStageManager::*service)(SStringArg*))
{
    auto call = CallOnStage("", [&](CStageManager& m, CProcess& stage, CStage&) {
        SStringArg arg(&stage);
        const char* cursor = text.c_str();
        std::string out = "stale";
        arg.m_cursor = &cursor;
        arg.m_out = &out;
        arg.m_code = 77;
        arg.m_kind = 5;
        if (setup)
            setup(arg);
        bool ok = (m.*service)(&arg);
        std::ostringstream s;
        s << ok << ' ' << arg.m_code << ' ' << arg.m_kind << ' ' << (cursor - text.c_str()) << ' ' << ToHex(out)
          << " .";
        return s.str();
    });
    Outcome o;
    o.console = call.console;
    o.rc = call.rc;
    std::istringstream in(call.result);
    std::string hex;
    o.finished = static_cast<bool>(in >> o.ok >> o.code >> o.kind >> o.moved >> hex) && call.finished;
    if (hex == ".")  // an empty output string
        hex.clear();
    o.out = FromHex(hex);
    return o;
}

Outcome CallRange(const std::string& text, const std::function<void(SCharRangeArg&)>& setup)
{
    auto call = CallOnStage("", [&](CStageManager& m, CProcess& stage, CStage&) {
        SCharRangeArg arg(&stage);
        const char* cursor = text.c_str();
        std::string list = "stale";
        arg.m_cursor = &cursor;
        arg.m_wantList = true;
        arg.m_list = &list;
        arg.m_code = 77;
        if (setup)
            setup(arg);
        bool ok = m.GetCharRange(&arg);
        std::ostringstream s;
        s << ok << ' ' << arg.m_code << ' ' << (cursor - text.c_str()) << " h" << ToHex(arg.m_first) << " h"
          << ToHex(arg.m_last) << " h" << ToHex(list);
        return s.str();
    });
    Outcome o;
    o.console = call.console;
    o.rc = call.rc;
    std::istringstream in(call.result);
    std::string first, last, list;
    o.finished = static_cast<bool>(in >> o.ok >> o.code >> o.moved >> first >> last >> list) && call.finished;
    if (o.finished) {
        o.first = FromHex(first.substr(1));
        o.last = FromHex(last.substr(1));
        o.list = FromHex(list.substr(1));
    }
    return o;
}

// The message a case expects: none ("") and a zero return code, or this line
// and the message's number as the return code.
void ExpectMessage(const Outcome& o, const std::string& message)
{
    if (message.empty()) {
        EXPECT_EQ("", o.console);
        EXPECT_EQ(0u, o.rc);
    } else {
        EXPECT_NE(std::string::npos, o.console.find(StageLine(message))) << o.console;
        EXPECT_EQ(static_cast<unsigned>(std::stoi(message)), o.rc);
    }
}

std::string Codes(int from, int to)
{
    std::string s;
    for (int c = from; c <= to; ++c)
        s += static_cast<char>(c);
    return s;
}

// ---- GetString ----

struct StringCase {
    const char* name;
    const char* text;
    bool report;
    unsigned char rule;
    int minLength;
    int maxLength;
    bool ok;
    int code;
    int kind;            // when ok
    const char* out;     // when ok
    long moved;
    const char* message;
};

const StringCase kStringCases[] = {
    {"Delimited", "/abc/  next", true, 0, 1, 2147483647, true, 0, 0, "abc", 7, ""},
    {"LeadingBlanksSkipped", " \t/abc/", true, 0, 1, 2147483647, true, 0, 0, "abc", 7, ""},
    {"BlanksInside", "a b c a", true, 0, 1, 2147483647, true, 0, 0, " b c ", 7, ""},
    {"EndsAtTheSecondDelimiter", "/a/b/", true, 0, 1, 2147483647, true, 0, 0, "a", 3, ""},
    {"NoClosingDelimiter", "/abc", true, 0, 1, 2147483647, false, -9, 0, "", 0,
     "2022IE: Missing termination delimiter: '/' expected at end of string: '/abc'."},
    {"NoClosingDelimiterQuiet", "/abc", false, 0, 1, 2147483647, false, -9, 0, "", 0, ""},
    {"DelimiterAlone", "  /", true, 0, 1, 2147483647, false, -9, 0, "", 0, "2015IE: Missing argument: '/' expected."},
    {"EmptyRefusedUnderRuleZero", "// x", true, 0, 1, 2147483647, false, -10, 0, "", 0,
     "2023IE: Null delimited string at: '// x'."},
    {"EmptyAllowedUnderRuleOne", "// x", true, 1, 1, 2147483647, true, 0, 0, "", 3, ""},
    {"EmptyBelowTheMinimum", "//", true, 2, 1, 10, false, -8, 0, "", 0,
     "2017IE: Invalid string: '', length: 0. A string of minimum length: 1, and maximum length: 10; is expected."},
    {"AboveTheMaximumRuleOne", "/abcd/", true, 1, 1, 3, false, -8, 0, "", 0,
     "2017IE: Invalid string: 'abcd', length: 4. A string of minimum length: 1, and maximum length: 3; is expected."},
    {"RuleOneHasNoMinimum", "/a/", true, 1, 5, 9, true, 0, 0, "a", 3, ""},
    {"RuleTwoBelowTheMinimum", "/ab/", true, 2, 3, 9, false, -8, 0, "", 0,
     "2017IE: Invalid string: 'ab', length: 2. A string of minimum length: 3, and maximum length: 9; is expected."},
    {"RuleTwoExactLength", "/abc/", true, 2, 3, 3, true, 0, 0, "abc", 5, ""},
    {"RuleZeroIgnoresTheMaximum", "/abcd/", true, 0, 1, 3, true, 0, 0, "abcd", 6, ""},
    {"Hexchar", "x4142 next", true, 0, 1, 2147483647, true, 0, 1, "AB", 6, ""},
    {"HexcharLetterH", "h41", true, 0, 1, 2147483647, true, 0, 1, "A", 3, ""},
    {"HexcharUpperCaseDigits", "XfF01", true, 0, 1, 2147483647, true, 0, 1, "\xff\x01", 5, ""},
    {"HexcharOddDigits", "x414", true, 0, 1, 2147483647, false, -9, 0, "", 0,
     "2038IE: The number of hexchars in character or string definition: '414', is not a multiple of 2."},
    {"HexcharBadDigit", "x4G", true, 0, 1, 2147483647, false, -9, 0, "", 0,
     "2043IE: Invalid hexchar(s) in character or string definition: '4G'."},
    {"HexcharZero", "x00", true, 0, 1, 2147483647, false, -9, 0, "", 0,
     "2037IE: Invalid hexchar: '00', value in the range: '01-FF', expected."},
    {"HexcharZeroInside", "x410042", true, 0, 1, 2147483647, false, -9, 0, "", 0, "2037IE: "},
    {"HexcharLetterBeforeBlank", "X rest", true, 0, 1, 2147483647, false, -9, 0, "", 0,
     "2012IE: Invalid argument: ' rest', two byte hexchar expected."},
    {"HexcharLetterAtTheEnd", "X", true, 0, 1, 2147483647, false, -9, 0, "", 0,
     "2050IE: Missing argument, two byte hexchar expected."},
    {"HexcharQuiet", "x414", false, 0, 1, 2147483647, false, -9, 0, "", 0, ""},
    {"HexcharLength", "x414243", true, 1, 1, 2, false, -8, 0, "", 0,
     "2017IE: Invalid string: 'ABC', length: 3. A string of minimum length: 1, and maximum length: 2; is expected."},
    {"Binchar", "b0100000101000010", true, 0, 1, 2147483647, true, 0, 2, "AB", 17, ""},
    {"BincharShort", "b01", true, 0, 1, 2147483647, false, -9, 0, "", 0,
     "2038IE: The number of binchars in character or string definition: '01', is not a multiple of 8."},
    {"BincharNineDigits", "B010000010", true, 0, 1, 2147483647, false, -9, 0, "", 0,
     "2038IE: The number of binchars in character or string definition: '010000010', is not a multiple of 8."},
    {"BincharBadDigit", "b01000002", true, 0, 1, 2147483647, false, -9, 0, "", 0,
     "2043IE: Invalid binchar(s) in character or string definition: '01000002'."},
    {"BincharZero", "b00000000", true, 0, 1, 2147483647, false, -9, 0, "", 0,
     "2039IE: Invalid binchar: '00000000', value in the range: '00000001-11111111', expected."},
    {"BincharLetterBeforeBlank", "B x", true, 0, 1, 2147483647, false, -9, 0, "", 0,
     "2040IE: Invalid argument: ' x', eight byte binchar expected."},
    {"BincharLetterAtTheEnd", "b", true, 0, 1, 2147483647, false, -9, 0, "", 0,
     "2048IE: Missing argument, eight byte binchar expected."},
    {"Missing", "  \t", true, 0, 1, 2147483647, false, -5, 0, "", 0,
     "2019IE: Missing argument, delimited string expected."},
    {"MissingQuiet", "", false, 0, 1, 2147483647, false, -5, 0, "", 0, ""},
};

void PrintTo(const StringCase& c, std::ostream* os)
{
    *os << c.name;
}

class StringTable : public ::testing::TestWithParam<StringCase> {};

TEST_P(StringTable, GetString)
{
    const StringCase& c = GetParam();
    Outcome o = CallString(
        c.text,
        [&](SStringArg& a) {
            a.m_report = c.report;
            a.m_lengthRule = c.rule;
            a.m_minLength = c.minLength;
            a.m_maxLength = c.maxLength;
        },
        &CStageManager::GetString);
    ASSERT_TRUE(o.finished) << o.console;
    EXPECT_EQ(c.ok, o.ok);
    EXPECT_EQ(c.code, o.code);
    EXPECT_EQ(c.moved, o.moved);
    // A failure leaves the kind of the previous call.
    EXPECT_EQ(c.ok ? c.kind : 5, o.kind);
    if (c.ok) {
        EXPECT_EQ(std::string(c.out), o.out);
    }
    ExpectMessage(o, c.message);
}

INSTANTIATE_TEST_SUITE_P(Strings, StringTable, ::testing::ValuesIn(kStringCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GetString, TrailingSetEndsHexcharsButNotDelimitedStrings)
{
    auto paren = [](SStringArg& a) { a.m_trailing += ')'; };
    Outcome hex = CallString("x41) rest", paren, &CStageManager::GetString);
    EXPECT_TRUE(hex.ok);
    EXPECT_EQ("A", hex.out);
    EXPECT_EQ(5, hex.moved);
    Outcome delimited = CallString("/a)b/)x", paren, &CStageManager::GetString);
    EXPECT_TRUE(delimited.ok);
    EXPECT_EQ("a)b", delimited.out);
    EXPECT_EQ(6, delimited.moved);
    Outcome kept = CallString("/a/  x", [](SStringArg& a) { a.m_skipTrailing = false; }, &CStageManager::GetString);
    EXPECT_EQ(3, kept.moved);
    // Without the leading skip the blank is the delimiter.
    Outcome blank = CallString(" a b", [](SStringArg& a) { a.m_skipLeading = false; }, &CStageManager::GetString);
    EXPECT_TRUE(blank.ok);
    EXPECT_EQ("a", blank.out);
}

// ---- GetChar ----

struct CharCase {
    const char* name;
    const char* text;
    bool report;
    bool ok;
    int code;
    int kind;
    const char* out;
    long moved;
    const char* message;
};

const CharCase kCharCases[] = {
    {"Plain", "a", true, true, 0, 0, "a", 1, ""},
    {"PlainThenBlanks", "  a   b", true, true, 0, 0, "a", 6, ""},
    {"TwoCharacters", "ab c", true, false, -8, 0, "", 0,
     "2047IE: Invalid argument: 'ab c', single character, two byte hexchar or eight byte binchar expected."},
    {"TwoCharactersQuiet", "ab", false, false, -8, 0, "", 0, ""},
    {"LoneHexLetter", "X", true, true, 0, 0, "X", 1, ""},
    {"LoneHexLetterBeforeBlank", "h x", true, true, 0, 0, "h", 2, ""},
    {"LoneBinLetter", "b", true, true, 0, 0, "b", 1, ""},
    {"Hexchar", "X41", true, true, 0, 1, "A", 3, ""},
    {"HexcharHigh", "xFe", true, true, 0, 1, "\xfe", 3, ""},
    {"HexcharOneDigit", "X4", true, false, -8, 0, "", 0, "2012IE: Invalid argument: '4', two byte hexchar expected."},
    {"HexcharThreeDigits", "X414 y", true, false, -8, 0, "", 0,
     "2012IE: Invalid argument: '414 y', two byte hexchar expected."},
    {"HexcharBadDigit", "X4G", true, false, -6, 0, "", 0,
     "2043IE: Invalid hexchar(s) in character or string definition: '4G'."},
    {"HexcharZero", "x00", true, false, -4, 0, "", 0, "2037IE: "},
    {"Binchar", "B01000001", true, true, 0, 2, "A", 9, ""},
    {"BincharSevenDigits", "B0100000", true, false, -8, 0, "", 0,
     "2040IE: Invalid argument: '0100000', eight byte binchar expected."},
    {"BincharBadDigit", "B0100000a", true, false, -7, 0, "", 0,
     "2043IE: Invalid binchar(s) in character or string definition: '0100000a'."},
    {"BincharZero", "b00000000", true, false, -4, 0, "", 0, "2039IE: "},
    {"Missing", " ", true, false, -5, 0, "", 0,
     "2035IE: Missing argument, single character, two byte hexchar or eight byte binchar expected."},
    {"MissingQuiet", "", false, false, -5, 0, "", 0, ""},
};

void PrintTo(const CharCase& c, std::ostream* os)
{
    *os << c.name;
}

class CharTable : public ::testing::TestWithParam<CharCase> {};

TEST_P(CharTable, GetChar)
{
    const CharCase& c = GetParam();
    Outcome o = CallString(c.text, [&](SStringArg& a) { a.m_report = c.report; }, &CStageManager::GetChar);
    ASSERT_TRUE(o.finished) << o.console;
    EXPECT_EQ(c.ok, o.ok);
    EXPECT_EQ(c.code, o.code);
    EXPECT_EQ(c.moved, o.moved);
    EXPECT_EQ(c.ok ? c.kind : 5, o.kind);
    if (c.ok) {
        EXPECT_EQ(std::string(c.out), o.out);
    }
    ExpectMessage(o, c.message);
}

INSTANTIATE_TEST_SUITE_P(Strings, CharTable, ::testing::ValuesIn(kCharCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GetChar, ThePunctuationOfTheTrailingSetCanItselfBeTheCharacter)
{
    // As the console stage reads "DELIM ,,;": a comma, the comma, a semicolon.
    auto comma = [](SStringArg& a) {
        a.m_trailing += ',';
        a.m_skipTrailing = false;
    };
    Outcome first = CallString(",,;", comma, &CStageManager::GetChar);
    EXPECT_TRUE(first.ok);
    EXPECT_EQ(",", first.out);
    EXPECT_EQ(1, first.moved);
    Outcome letter = CallString("x,y", comma, &CStageManager::GetChar);
    EXPECT_TRUE(letter.ok);
    EXPECT_EQ("x", letter.out);
    EXPECT_EQ(0, letter.kind);
    Outcome hex = CallString("x3b,", comma, &CStageManager::GetChar);
    EXPECT_EQ(";", hex.out);
    EXPECT_EQ(3, hex.moved);
}

// ---- GetCharRange ----

struct RangeCase {
    const char* name;
    std::string text;
    bool report;
    bool ok;
    int code;            // 77: left as it was
    std::string first;   // when ok
    std::string last;
    std::string list;
    long moved;
    const char* message;
};

const RangeCase kRangeCases[] = {
    {"FromTo", "a-e", false, true, 0, "a", "e", "abcde", 3, ""},
    {"FromToThenBlanks", "a-e  x", false, true, 0, "a", "e", "abcde", 3, ""},
    {"Single", "q rest", false, true, 0, "q", "q", "q", 1, ""},
    {"SameBothEnds", "a-a", false, true, 0, "a", "a", "a", 3, ""},
    {"Space", "SPACE", false, true, 0, " ", " ", " ", 5, ""},
    {"SpaceAnyCase", "  sPaCe x", false, true, 0, " ", " ", " ", 7, ""},
    {"SpaceWithCount", "space.3", false, true, 0, " ", "\"", " !\"", 7, ""},
    {"WordLongerThanSpace", "SPACES", true, false, 77, "", "", "", 0,
     "2047IE: Invalid argument: 'SPACES', single character, two byte hexchar or eight byte binchar expected."},
    {"Count", "a.3", false, true, 0, "a", "c", "abc", 3, ""},
    {"CountSkipsBlanksAfter", "a.3   x", false, true, 0, "a", "c", "abc", 6, ""},
    {"CountWrapsPast255", "\xff.3", false, true, 0, "\xff", "\x02", "\xff\x01\x02", 3, ""},
    {"HexcharCountWraps", "xfe.4", false, true, 0, "\xfe", "\x02", "\xfe\xff\x01\x02", 5, ""},
    {"CountOfAllCharacters", "a.255", false, true, 0, "a", "`", Codes(97, 255) + Codes(1, 96), 5, ""},
    {"CountZero", "a.0", false, false, 77, "", "", "", 0,
     "2052IE: Invalid integer: 0, unsigned value in the range: 1 to 255, expected."},
    {"Count256", "a.256", false, false, 77, "", "", "", 0,
     "2052IE: Invalid integer: 256, unsigned value in the range: 1 to 255, expected."},
    {"CountMissingAlwaysReported", "a.", false, false, 77, "", "", "", 0,
     "2060IE: Missing argument, unsigned integer expected."},
    {"CountNotANumber", "a.x", false, false, 77, "", "", "", 0,
     "2061IE: Invalid argument: 'x', unsigned integer expected."},
    {"CountWithLetters", "a.3x", false, false, 77, "", "", "", 0,
     "2062IE: Invalid argument, non numeric character(s) in: '3x', unsigned integer expected."},
    {"Wraps", "z-a", false, true, 0, "z", "a", Codes(122, 255) + Codes(1, 97), 3, ""},
    {"Hexchars", "x41-x43", false, true, 0, "A", "C", "ABC", 7, ""},
    {"Binchars", "b01000001-b01000010", false, true, 0, "A", "B", "AB", 19, ""},
    {"LoneLettersAtTheDash", "x-z", false, true, 0, "x", "z", "xyz", 3, ""},
    {"DashAsFirst", "--/", false, true, 0, "-", "/", "-./", 3, ""},
    {"PointAsLast", "+-.", false, true, 0, "+", ".", "+,-.", 3, ""},
    {"NothingAfterTheDash", "a-", false, false, 77, "", "", "", 0,
     "2035IE: Missing argument, single character, two byte hexchar or eight byte binchar expected."},
    {"TwoAfterTheDash", "a-cd", false, false, 77, "", "", "", 0,
     "2047IE: Invalid argument: 'cd', single character, two byte hexchar or eight byte binchar expected."},
    {"BadHexcharAfterTheDash", "a-x4g", false, false, 77, "", "", "", 0,
     "2043IE: Invalid hexchar(s) in character or string definition: '4g'."},
    {"FirstTooLongQuiet", "ab-c", false, false, 77, "", "", "", 0, ""},
    {"FirstTooLongReported", "ab-c", true, false, 77, "", "", "", 0,
     "2047IE: Invalid argument: 'ab-c', single character, two byte hexchar or eight byte binchar expected."},
    {"FirstBadHexcharReported", "x4g-z", true, false, 77, "", "", "", 0,
     "2043IE: Invalid hexchar(s) in character or string definition: '4g'."},
    {"UnclosedStringIsNoRange", "/abc", true, false, 77, "", "", "", 0, "2047IE: Invalid argument: '/abc',"},
    {"Missing", "   ", true, false, -5, "", "", "", 0,
     "2035IE: Missing argument, single character, two byte hexchar or eight byte binchar expected."},
    {"MissingQuiet", "", false, false, -5, "", "", "", 0, ""},
};

void PrintTo(const RangeCase& c, std::ostream* os)
{
    *os << c.name;
}

class RangeTable : public ::testing::TestWithParam<RangeCase> {};

TEST_P(RangeTable, GetCharRange)
{
    const RangeCase& c = GetParam();
    Outcome o = CallRange(c.text, [&](SCharRangeArg& a) { a.m_report = c.report; });
    ASSERT_TRUE(o.finished) << o.console;
    EXPECT_EQ(c.ok, o.ok);
    EXPECT_EQ(c.code, o.code);
    EXPECT_EQ(c.moved, o.moved);
    if (c.ok) {
        EXPECT_EQ(c.first, o.first);
        EXPECT_EQ(c.last, o.last);
        EXPECT_EQ(c.list, o.list);
    } else {
        // A refused range leaves the caller's list alone.
        EXPECT_EQ("stale", o.list);
    }
    ExpectMessage(o, c.message);
}

INSTANTIATE_TEST_SUITE_P(Strings, RangeTable, ::testing::ValuesIn(kRangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GetCharRange, ListOnlyWhenWantedAndCountTrailingAsAsked)
{
    Outcome noList = CallRange("a-c", [](SCharRangeArg& a) { a.m_wantList = false; });
    EXPECT_TRUE(noList.ok);
    EXPECT_EQ("c", noList.last);
    EXPECT_EQ("stale", noList.list);
    Outcome kept = CallRange("a.3  x", [](SCharRangeArg& a) { a.m_skipTrailing = false; });
    EXPECT_TRUE(kept.ok);
    EXPECT_EQ(3, kept.moved);
    // A stage that lets ")" end its operands gets the count ended there too.
    Outcome paren = CallRange("a.2)", [](SCharRangeArg& a) { a.m_trailing += ')'; });
    EXPECT_TRUE(paren.ok);
    EXPECT_EQ("ab", paren.list);
    EXPECT_EQ(4, paren.moved);
}

// ---- The converters on their own ----

struct ConvertCase {
    const char* name;
    bool binary;
    const char* text;
    bool ok;
    int code;
    const char* out;     // the output string afterwards: converted, or unchanged
    const char* message;
};

const ConvertCase kConvertCases[] = {
    {"Hex", false, "4142", true, 0, "AB", ""},
    {"HexLowerAndUpper", false, "fF01", true, 0, "\xff\x01", ""},
    {"HexEmpty", false, "", false, -5, "", "2050IE: Missing argument, two byte hexchar expected."},
    {"HexOdd", false, "414", false, -8, "414", "2038IE: The number of hexchars in character or string definition: '414',"},
    {"HexBadFirstOfPair", false, "G1", false, -6, "G1", "2043IE: Invalid hexchar(s) in character or string definition: 'G1'."},
    {"HexBadAfterGoodPair", false, "41g1", false, -6, "41g1", "2043IE: "},
    {"HexBadBeforeOdd", false, "4g4", false, -6, "4g4", "2043IE: "},
    {"HexZero", false, "4100", false, -4, "4100", "2037IE: "},
    {"Bin", true, "0100000101000010", true, 0, "AB", ""},
    {"BinHighest", true, "11111111", true, 0, "\xff", ""},
    {"BinEmpty", true, "", false, -5, "", "2048IE: Missing argument, eight byte binchar expected."},
    {"BinShort", true, "01", false, -8, "01", "2038IE: The number of binchars in character or string definition: '01', is not a multiple of 8."},
    {"BinShortLastGroup", true, "0100000101", false, -8, "0100000101", "2038IE: "},
    {"BinBadDigit", true, "0100000a", false, -7, "0100000a", "2043IE: Invalid binchar(s) in character or string definition: '0100000a'."},
    {"BinBadDigitInShortGroup", true, "010000012", false, -7, "010000012", "2043IE: "},
    {"BinZero", true, "0100000100000000", false, -4, "0100000100000000", "2039IE: "},
};

void PrintTo(const ConvertCase& c, std::ostream* os)
{
    *os << c.name;
}

class ConvertTable : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(ConvertTable, InPlace)
{
    const ConvertCase& c = GetParam();
    Outcome o = CallString(
        "not used",
        [&](SStringArg& a) {
            a.m_report = true;
            *a.m_out = c.text;
        },
        c.binary ? &CStageManager::BincharsToString : &CStageManager::HexcharsToString);
    ASSERT_TRUE(o.finished) << o.console;
    EXPECT_EQ(c.ok, o.ok);
    EXPECT_EQ(c.code, o.code);
    EXPECT_EQ(std::string(c.out), o.out);
    EXPECT_EQ(0, o.moved);  // the cursor is not used
    ExpectMessage(o, c.message);
}

INSTANTIATE_TEST_SUITE_P(Strings, ConvertTable, ::testing::ValuesIn(kConvertCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Converters, QuietWithoutTheReportFlag)
{
    for (auto service : {&CStageManager::HexcharsToString, &CStageManager::BincharsToString}) {
        for (const char* text : {"", "0", "00000000", "zz"}) {
            Outcome o = CallString("", [&](SStringArg& a) { *a.m_out = text; }, service);
            EXPECT_FALSE(o.ok) << text;
            EXPECT_EQ("", o.console) << text;
            EXPECT_EQ(0u, o.rc);
        }
    }
}

}  // namespace
