// The operand cursor where it adds to the services it calls: a refused
// operand leaves the position where it was, keywords with their short forms,
// Choice, End and its message 2033, and how Integer's bounds pick the signed
// or the unsigned messages.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

#include "engine/operandcursor.h"
#include "tests/unit/engine/operandcall.h"

namespace {

using ductest::CallOnStage;
using ductest::StageLine;

struct Outcome {
    std::string result;   // what the body said, then '|' and the text left
    std::string console;
    unsigned rc = 0;
};

// Runs `body` on a cursor over `text` in a child, for stage "locate".
Outcome OnCursor(const std::string& text, const std::function<std::string(COperandCursor&)>& body)
{
    auto call = CallOnStage("", [&](CStageManager&, CProcess& stage, CStage&) {
        COperandCursor cursor(&stage, text.c_str());
        std::string said = body(cursor);
        return said + "|" + cursor.Rest();
    });
    EXPECT_TRUE(call.finished) << call.console;
    return {call.result, call.console, call.rc};
}

// ---- A refusal leaves the position ----

struct KeptCase {
    const char* name;
    const char* text;
    std::function<bool(COperandCursor&)> call;
    const char* message;  // "" for a quiet refusal
};

const KeptCase kKeptCases[] = {
    {"QuietUnterminatedString", "/abc rest", [](COperandCursor& c) { std::string s; return c.String(&s, false); }, ""},
    {"ReportedUnterminatedString", "/abc rest",
     [](COperandCursor& c) { std::string s; return c.String(&s, true); },
     "2022IE: Missing termination delimiter: '/' expected at end of string: '/abc rest'."},
    // The integer's text is taken before its conversion refuses it.
    {"QuietIntegerWithStrayText", "12x rest", [](COperandCursor& c) { int n; return c.Integer(&n, 1, 99, false); }, ""},
    {"ReportedIntegerWithStrayText", "12x rest", [](COperandCursor& c) { int n; return c.Integer(&n); },
     "2062IE: Invalid argument, non numeric character(s) in: '12x', unsigned integer expected."},
    {"IntegerOutOfBounds", "12 rest", [](COperandCursor& c) { int n; return c.Integer(&n, 1, 10); },
     "2052IE: Invalid integer: 12, unsigned value in the range: 1 to 10, expected."},
    {"NumberWithStrayText", "1.5e rest", [](COperandCursor& c) { double d; return c.Number(&d); },
     "2032IE: Invalid value: '1.5e', a properly constructed double-precision floating-point value expected."},
    {"QuietCharOfTwo", "ab rest", [](COperandCursor& c) { char ch; return c.Char(&ch, false); }, ""},
    {"QuietRangeNotANumber", "x-3 rest",
     [](COperandCursor& c) {
         SRangeArg range(c.Stage());
         return c.Range(&range, false);
     },
     ""},
    {"QuietEmptyString", "// rest", [](COperandCursor& c) { std::string s; return c.String(&s, false); }, ""},
};

class KeptOnFailure : public ::testing::TestWithParam<KeptCase> {};

TEST_P(KeptOnFailure, PositionAndMessage)
{
    const KeptCase& c = GetParam();
    Outcome o = OnCursor(c.text, [&](COperandCursor& cursor) { return std::to_string(c.call(cursor)); });
    EXPECT_EQ(std::string("0|") + c.text, o.result);
    ductest::ExpectMessage(o.console, o.rc, c.message);
}

INSTANTIATE_TEST_SUITE_P(Cursor, KeptOnFailure, ::testing::ValuesIn(kKeptCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Cursor, AcceptedOperandMovesPastItsBlanks)
{
    Outcome o = OnCursor(" 12 \t/ab/\n x", [](COperandCursor& c) {
        int n = 0;
        std::string s;
        bool ok = c.Integer(&n) && c.String(&s);
        return std::to_string(ok) + " " + std::to_string(n) + " " + s;
    });
    EXPECT_EQ("1 12 ab|x", o.result);
    EXPECT_EQ("", o.console);
}

// A character that a comma may end: the comma stays for the caller, the
// blanks before it do not.
TEST(Cursor, CharLeavesWhatAlsoEndsIt)
{
    auto read = [](const char* text) {
        return OnCursor(text, [](COperandCursor& c) {
                   char ch = '?';
                   bool ok = c.Char(&ch, true, ",");
                   return std::to_string(ok) + std::string(1, ch);
               });
    };
    EXPECT_EQ("1a|, b", read("a , b").result);
    EXPECT_EQ("1A|,b", read("x41,b").result);
    // The first character is taken whatever it is: a comma too.
    EXPECT_EQ("1,|,", read(",,").result);
    Outcome two = read("ab,c");
    EXPECT_EQ("0?|ab,c", two.result);
    EXPECT_NE(std::string::npos, two.console.find("2047IE: Invalid argument: 'ab,c'")) << two.console;
}

// ---- Keywords and Choice ----

struct KeywordCase {
    const char* text;
    bool taken;
    const char* rest;
};

const KeywordCase kKeywordCases[] = {
    {"PREFACE x", true, "x"},
    {"pref x", true, "x"},
    {"Pref\tx", true, "x"},
    {"  preface\n", true, ""},
    // Neither a spelling of the list nor a longer or shorter word.
    {"PREFA x", false, "PREFA x"},
    {"PREFACES x", false, "PREFACES x"},
    {"PRE x", false, "PRE x"},
    // The keyword is the whole blank-delimited word.
    {"pref/x/", false, "pref/x/"},
    {"", false, ""},
};

TEST(Cursor, KeywordTakesOnlyItsSpellings)
{
    for (const KeywordCase& c : kKeywordCases) {
        Outcome o = OnCursor(c.text, [](COperandCursor& cursor) {
            return std::to_string(cursor.Keyword({"PREFACE", "PREF"}));
        });
        EXPECT_EQ(std::to_string(c.taken) + "|" + c.rest, o.result) << "'" << c.text << "'";
        EXPECT_EQ("", o.console);
    }
}

TEST(Cursor, ChoiceGivesTheIndexOfTheListItFound)
{
    auto choose = [](const char* text) {
        return OnCursor(text, [](COperandCursor& c) {
                   return std::to_string(c.Choice({{"BEFORE"}, {"AFTER", "AFT"}, {"BOTH"}}));
               }).result;
    };
    EXPECT_EQ("0|x", choose("before x"));
    EXPECT_EQ("1|x", choose("aft x"));
    EXPECT_EQ("2|", choose("BOTH"));
    EXPECT_EQ("-1|afte x", choose("afte x"));
    // Nothing taken: not even the blanks.
    EXPECT_EQ("-1|  ", choose("  "));
}

// ---- Word and field separators ----

struct SeparatorCase {
    const char* text;
    const char* result;   // kind, then '=' and the separators, then '|' and the text left
    const char* message;  // "" for none
};

// Kinds: 0 none, 1 words, 2 fields, 3 refused. A refusal keeps the old
// separators ("?") and the position.
const SeparatorCase kSeparatorCases[] = {
    {"WORDSEPARATOR /,/ W2", "1=,|W2", ""},
    {"wordsep x2C3B rest", "1=,;|rest", ""},
    {" ws SPACE x", "1= |x", ""},
    {"FIELDSEPARATOR b00111011 x", "2=;|x", ""},
    {"FieldSep /;:/ x", "2=;:|x", ""},
    {"FS space", "2= |", ""},
    // Not a separator keyword: nothing taken, nothing said.
    {"WSX /,/", "0=?|WSX /,/", ""},
    {"W /,/", "0=?|W /,/", ""},
    {"SPACE /,/", "0=?|SPACE /,/", ""},
    {"", "0=?|", ""},
    {"WS", "3=?|WS", "2019IE: Missing argument, delimited string expected."},
    {"FIELDSEP  \t ", "3=?|FIELDSEP  \t ", "2019IE: Missing argument, delimited string expected."},
    {"WS // x", "3=?|WS // x", "2023IE: Null delimited string at: '// x'."},
    {"FS /ab x", "3=?|FS /ab x", "2022IE: Missing termination delimiter: '/' expected at end of string: '/ab x'."},
};

TEST(Cursor, SeparatorReadsEitherKeywordAndItsSet)
{
    for (const SeparatorCase& c : kSeparatorCases) {
        Outcome o = OnCursor(c.text, [](COperandCursor& cursor) {
            std::string separators = "?";
            const int kind = cursor.Separator(&separators);
            return std::to_string(kind) + "=" + separators;
        });
        EXPECT_EQ(c.result, o.result) << "'" << c.text << "'";
        ductest::ExpectMessage(o.console, o.rc, c.message);
    }
}

// Into a zone: only the set the keyword names changes.
TEST(Cursor, SeparatorOfAZoneChangesTheSetItNames)
{
    Outcome o = OnCursor("FS /,/ WS x3B W2", [](COperandCursor& cursor) {
        SZone zone;
        const int first = cursor.Separator(&zone);
        const std::string afterFields = zone.m_wordSeparators + "," + zone.m_fieldSeparators;
        const int second = cursor.Separator(&zone);
        return std::to_string(first) + std::to_string(second) + " [" + afterFields + "] [" + zone.m_wordSeparators +
               "," + zone.m_fieldSeparators + "]";
    });
    EXPECT_EQ("21 [ ,,] [;,,]|W2", o.result);
    EXPECT_EQ("", o.console);
}

// ---- End ----

TEST(Cursor, EndAcceptsBlanksOnlyAndNamesWhatIsLeft)
{
    Outcome blanks = OnCursor(" \t\n ", [](COperandCursor& c) { return std::to_string(c.End()); });
    EXPECT_EQ("1|", blanks.result);
    EXPECT_EQ("", blanks.console);
    EXPECT_EQ(0u, blanks.rc);

    Outcome left = OnCursor("word  two  three ", [](COperandCursor& c) {
        std::string w;
        c.Word(&w);
        return w + " " + std::to_string(c.End());
    });
    EXPECT_EQ("word 0|two  three ", left.result);
    EXPECT_NE(std::string::npos, left.console.find(StageLine("2033IE: Unexpected argument: 'two  three '.")))
        << left.console;
    EXPECT_EQ(2033u, left.rc);
}

// ---- Integer bounds ----

struct BoundsCase {
    const char* text;
    int min;
    int max;
    int value;            // when accepted
    const char* message;  // "" when accepted
};

const BoundsCase kBoundsCases[] = {
    // A minimum of 0 or more: unsigned, and its messages.
    {"5", 1, 10, 5, ""},
    {"0", 0, 10, 0, ""},
    {"0", 1, 10, 0, "2052IE: Invalid integer: 0, unsigned value in the range: 1 to 10, expected."},
    {"11", 1, 10, 0, "2052IE: Invalid integer: 11, unsigned value in the range: 1 to 10, expected."},
    {"-1", 0, 10, 0, "2052IE: Invalid integer: -1, unsigned value in the range: 0 to 10, expected."},
    {"2147483648", 1, INT_MAX, 0,
     "2052IE: Invalid integer: 2147483648, unsigned value in the range: 1 to 2147483647, expected."},
    {"x", 1, 10, 0, "2061IE: Invalid argument: 'x', unsigned integer expected."},
    {"", 1, 10, 0, "2060IE: Missing argument, unsigned integer expected."},
    // A negative minimum: signed, the negative part up to -1 and the rest from 0.
    {"-5", -5, 10, -5, ""},
    {"0", -5, 10, 0, ""},
    {"10", -5, 10, 10, ""},
    {"-6", -5, 10, 0, "2051IE: Invalid integer: -6, signed values in the ranges: -5 to -1, 0 to 10, expected."},
    {"11", -5, 10, 0, "2051IE: Invalid integer: 11, signed values in the ranges: -5 to -1, 0 to 10, expected."},
    {"-3", -9, -2, -3, ""},
    {"-1", -9, -2, 0, "2051IE: Invalid integer: -1, signed values in the ranges: -9 to "},
    {"x", -5, 10, 0, "2009IE: Invalid argument: 'x', integer expected."},
    {"", -5, 10, 0, "2020IE: Missing argument, integer expected."},
};

TEST(Cursor, IntegerBoundsPickTheMessages)
{
    for (const BoundsCase& c : kBoundsCases) {
        Outcome o = OnCursor(c.text, [&](COperandCursor& cursor) {
            int n = 77;
            bool ok = cursor.Integer(&n, c.min, c.max);
            return ok ? std::to_string(n) : std::string("refused");
        });
        const std::string where = std::string("'") + c.text + "' " + std::to_string(c.min) + ".." +
                                  std::to_string(c.max);
        if (*c.message == '\0') {
            EXPECT_EQ(std::to_string(c.value) + "|", o.result) << where;
            EXPECT_EQ("", o.console) << where;
        } else {
            EXPECT_EQ(std::string("refused|") + c.text, o.result) << where;
            EXPECT_NE(std::string::npos, o.console.find(StageLine(c.message))) << where << "\n" << o.console;
            EXPECT_EQ(static_cast<unsigned>(std::stoi(c.message)), o.rc) << where;
        }
    }
}

}  // namespace
