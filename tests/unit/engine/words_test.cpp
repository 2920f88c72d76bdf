// The operand services for words and numbers: result codes, the cursor after
// success and failure, the report flag and the exact messages.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/operands.h"
#include "engine/process.h"
#include "engine/stagemanager.h"
#include "tests/unit/engine/detached.h"
#include "tests/unit/engine/operandcall.h"

namespace {

// A stage object to issue messages for; it never runs.
class CTestStage : public CProcess {
public:
    explicit CTestStage(SStageHandle* handle) : CProcess(handle) {}
    bool ParseArguments() override { return false; }
    int Run() override { return 0; }
};

struct Outcome {
    bool ok = false;
    int code = 0;
    std::string value;   // the converted value, printed
    std::string out;     // the request's output string
    long moved = -1;     // how far the cursor moved
    unsigned rc = 0;     // the manager's return code
    std::string console; // the messages
};

// One call or pair of calls on a stage "locate" (pipeline 0, stage 0), run in
// a child without a terminal so that its messages can be read.
template <typename Arg>
Outcome Call(const std::string& text, const std::function<void(Arg&)>& setup,
             const std::function<bool(CStageManager&, Arg&)>& call)
{
    auto run = ductest::RunDetached([&] {
        CStageManager m;
        m.AddPipeline(new CStageManager::SPipeline);
        m.AddStage(0, 0, "locate", false, "");
        SStageHandle handle;
        handle.m_pStageManager = &m;
        CTestStage stage(&handle);
        Arg arg(&stage);
        const char* cursor = text.c_str();
        std::string out = "stale";
        arg.m_cursor = &cursor;
        arg.m_out = &out;
        if (setup)
            setup(arg);
        bool ok = call(m, arg);
        std::printf("%d\n%d\n%s\n%ld\n%u\n%s", ok ? 1 : 0, arg.m_code, std::to_string(arg.m_value).c_str(),
                    static_cast<long>(cursor - text.c_str()), m.GetReturnCode(), out.c_str());
        return 0;
    });
    Outcome o;
    o.console = run.err;
    std::string s = run.out;
    std::vector<std::string> fields;
    for (int i = 0; i < 5; ++i) {
        size_t nl = s.find('\n');
        if (nl == std::string::npos)
            return o;
        fields.push_back(s.substr(0, nl));
        s.erase(0, nl + 1);
    }
    o.ok = fields[0] == "1";
    o.code = std::stoi(fields[1]);
    o.value = fields[2];
    o.moved = std::stol(fields[3]);
    o.rc = static_cast<unsigned>(std::stoul(fields[4]));
    o.out = s;
    return o;
}

bool IntegerBoth(CStageManager& m, SIntegerArg& a)
{
    return m.GetIntegerText(&a) && m.ConvertInteger(&a);
}

bool FloatBoth(CStageManager& m, SFloatArg& a)
{
    return m.GetFloatText(&a) && m.ConvertFloat(&a);
}

using ductest::StageLine;

struct IntegerCase {
    const char* name;
    const char* text;
    bool report;
    bool isSigned;
    int minPositive;
    bool ok;
    int code;
    const char* value;   // when ok
    long moved;          // where the cursor ends
    const char* message; // the message line after the header, or "" for none
};

const IntegerCase kIntegerCases[] = {
    {"ZeroRefusedByDefault", "0", false, false, 1, false, ARG_OUT_OF_RANGE, "", 1,
     "2052IE: Invalid integer: 0, unsigned value in the range: 1 to 2147483647, expected."},
    {"ZeroSignedRefused", "0", false, true, 1, false, ARG_OUT_OF_RANGE, "", 1,
     "2051IE: Invalid integer: 0, signed values in the ranges: -2147483647 to -1, 1 to 2147483647, expected."},
    {"ZeroWhenAllowed", "0", false, false, 0, true, ARG_ACCEPTED, "0", 1, ""},
    {"LargestAccepted", "2147483647", false, false, 1, true, ARG_ACCEPTED, "2147483647", 10, ""},
    {"OneAboveRefused", "2147483648", false, false, 1, false, ARG_OUT_OF_RANGE, "", 10,
     "2052IE: Invalid integer: 2147483648, unsigned value in the range: 1 to 2147483647, expected."},
    {"OneAboveSignedRefused", "2147483648", false, true, 1, false, ARG_OUT_OF_RANGE, "", 10, "2051IE: "},
    {"SmallestNegativeRefused", "-2147483648", false, true, 1, false, ARG_OUT_OF_RANGE, "", 11,
     "2051IE: Invalid integer: -2147483648, signed values"},
    {"LowestNegativeAccepted", "-2147483647", false, true, 1, true, ARG_ACCEPTED, "-2147483647", 11, ""},
    {"WrapsNowhere", "4294967297", false, false, 1, false, ARG_OUT_OF_RANGE, "", 10, "2052IE: Invalid integer: 4294967297,"},
    {"FarBeyondLong", "99999999999999999999999", false, true, 1, false, ARG_OUT_OF_RANGE, "", 23, "2051IE: "},
    {"NegativeUnsignedAlwaysReported", "-5", false, false, 1, false, ARG_OUT_OF_RANGE, "", 2,
     "2052IE: Invalid integer: -5, unsigned value in the range: 1 to 2147483647, expected."},
    {"MinusZeroSignedRefused", "-0", false, true, 1, false, ARG_OUT_OF_RANGE, "", 2, "2051IE: Invalid integer: -0,"},
    {"StrayLettersQuiet", "12ab next", false, false, 1, false, ARG_INVALID, "", 5, ""},
    {"StrayLettersReported", "12ab next", true, false, 1, false, ARG_INVALID, "", 5,
     "2062IE: Invalid argument, non numeric character(s) in: '12ab', unsigned integer expected."},
    {"StrayLettersSigned", "12ab", true, true, 1, false, ARG_INVALID, "", 4,
     "2024IE: Invalid argument, non numeric character(s) in: '12ab', integer expected."},
    {"PlusSignRefused", "+5", true, false, 1, false, ARG_INVALID, "", 0,
     "2061IE: Invalid argument: '+5', unsigned integer expected."},
    {"NotANumberQuiet", "abc def", false, true, 1, false, ARG_INVALID, "", 0, ""},
    {"NotANumberFromTheMinus", "  -x rest", true, true, 1, false, ARG_INVALID, "", 0,
     "2009IE: Invalid argument: '-x rest', integer expected."},
    {"MissingQuiet", "   ", false, false, 1, false, ARG_MISSING, "", 0, ""},
    {"MissingUnsigned", "", true, false, 1, false, ARG_MISSING, "", 0,
     "2060IE: Missing argument, unsigned integer expected."},
    {"MissingSigned", " \t\n", true, true, 1, false, ARG_MISSING, "", 0, "2020IE: Missing argument, integer expected."},
    {"CursorOnNextWord", "  7   rest", false, false, 1, true, ARG_ACCEPTED, "7", 6, ""},
    {"SignedNegative", "-12 x", false, true, 1, true, ARG_ACCEPTED, "-12", 4, ""},
};

class IntegerTable : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerTable, TextThenConversion)
{
    const IntegerCase& c = GetParam();
    Outcome o = Call<SIntegerArg>(
        c.text,
        [&](SIntegerArg& a) {
            a.m_report = c.report;
            a.m_signed = c.isSigned;
            a.m_minPositive = c.minPositive;
            a.m_value = 99;
        },
        IntegerBoth);
    EXPECT_EQ(c.ok, o.ok);
    EXPECT_EQ(c.code, o.code);
    EXPECT_EQ(c.moved, o.moved);
    // A failure keeps the value of the previous call.
    EXPECT_EQ(c.ok ? std::string(c.value) : std::string("99"), o.value);
    ductest::ExpectMessage(o.console, o.rc, c.message);
}

INSTANTIATE_TEST_SUITE_P(Words, IntegerTable, ::testing::ValuesIn(kIntegerCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IntegerText, CopiesStrayTextWholeAndConversionNeverMoves)
{
    Outcome text = Call<SIntegerArg>("12ab next", nullptr,
                                     [](CStageManager& m, SIntegerArg& a) { return m.GetIntegerText(&a); });
    EXPECT_TRUE(text.ok);
    EXPECT_EQ("12ab", text.out);
    EXPECT_EQ(5, text.moved);
    // The output string is cleared before a failed read too.
    Outcome missing = Call<SIntegerArg>("", nullptr,
                                        [](CStageManager& m, SIntegerArg& a) { return m.GetIntegerText(&a); });
    EXPECT_EQ("", missing.out);
    Outcome convert = Call<SIntegerArg>("5", [](SIntegerArg& a) { *a.m_out = "42"; },
                                        [](CStageManager& m, SIntegerArg& a) { return m.ConvertInteger(&a); });
    EXPECT_TRUE(convert.ok);
    EXPECT_EQ("42", convert.value);
    EXPECT_EQ(0, convert.moved);
}

TEST(IntegerText, PointEndsTheNumberOnlyWhereAllowed)
{
    auto withPoint = [](bool allow, bool report) {
        return [=](SIntegerArg& a) {
            a.m_trailing += '.';
            a.m_allowPoint = allow;
            a.m_report = report;
        };
    };
    auto text = [](CStageManager& m, SIntegerArg& a) { return m.GetIntegerText(&a); };
    Outcome refused = Call<SIntegerArg>("3.5", withPoint(false, false), text);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(ARG_INVALID, refused.code);
    EXPECT_EQ(0, refused.moved);
    EXPECT_EQ("", refused.console);
    Outcome allowed = Call<SIntegerArg>("3.5", withPoint(true, false), text);
    EXPECT_TRUE(allowed.ok);
    EXPECT_EQ("3", allowed.out);
    EXPECT_EQ(2, allowed.moved);
    Outcome noSkip = Call<SIntegerArg>(
        "3.5",
        [&](SIntegerArg& a) {
            withPoint(true, false)(a);
            a.m_skipTrailing = false;
        },
        text);
    EXPECT_EQ(1, noSkip.moved);
}

TEST(IntegerText, LeadingCharactersSkippedOnlyWhenAsked)
{
    auto text = [](CStageManager& m, SIntegerArg& a) { return m.GetIntegerText(&a); };
    Outcome o = Call<SIntegerArg>(" 5", [](SIntegerArg& a) { a.m_skipLeading = false; }, text);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(ARG_INVALID, o.code);
    Outcome custom = Call<SIntegerArg>("((5))", [](SIntegerArg& a) {
        a.m_leading = "(";
        a.m_trailing = ")";
    }, text);
    EXPECT_TRUE(custom.ok);
    EXPECT_EQ("5", custom.out);
    EXPECT_EQ(5, custom.moved);
}

TEST(IntegerConversion, EarlierOverflowDoesNotLeak)
{
    Outcome o = Call<SIntegerArg>("99999999999 5", nullptr, [](CStageManager& m, SIntegerArg& a) {
        bool first = IntegerBoth(m, a);
        return !first && IntegerBoth(m, a);
    });
    EXPECT_TRUE(o.ok);
    EXPECT_EQ("5", o.value);
    EXPECT_EQ(ARG_ACCEPTED, o.code);
}

TEST(IntegerConversion, LimitsOfTheRequestAreUsed)
{
    Outcome o = Call<SIntegerArg>("-3", [](SIntegerArg& a) {
        a.m_signed = true;
        a.m_minNegative = -2;
        a.m_minPositive = 0;
        a.m_maxPositive = 255;
    }, IntegerBoth);
    EXPECT_EQ(ARG_OUT_OF_RANGE, o.code);
    EXPECT_NE(std::string::npos,
              o.console.find("2051IE: Invalid integer: -3, signed values in the ranges: -2 to -1, 0 to 255, expected."))
        << o.console;
    Outcome high = Call<SIntegerArg>("256", [](SIntegerArg& a) { a.m_maxPositive = 255; }, IntegerBoth);
    EXPECT_NE(std::string::npos, high.console.find("unsigned value in the range: 1 to 255, expected.")) << high.console;
    Outcome above = Call<SIntegerArg>("-1", [](SIntegerArg& a) {
        a.m_signed = true;
        a.m_maxNegative = -2;
    }, IntegerBoth);
    EXPECT_EQ(ARG_OUT_OF_RANGE, above.code);
}

struct FloatCase {
    const char* name;
    const char* text;
    bool ok;
    int code;
    const char* value;
    long moved;
    const char* message;
};

const FloatCase kFloatCases[] = {
    {"Exponent", "1.5e3 x", true, ARG_ACCEPTED, "1500.000000", 6, ""},
    {"NegativeInteger", "-12", true, ARG_ACCEPTED, "-12.000000", 3, ""},
    {"LeadingPoint", ".5", false, ARG_INVALID, "", 0,
     "2032IE: Invalid value: '.5', a properly constructed double-precision floating-point value expected."},
    {"TrailingPoint", "1.", false, ARG_INVALID, "", 0, "2032IE: Invalid value: '1.',"},
    {"PointAfterSign", "-.5", false, ARG_INVALID, "", 0, "2032IE: Invalid value: '-.5',"},
    {"EndsInExponent", "1e", false, ARG_INVALID, "", 0, "2032IE: Invalid value: '1e',"},
    {"Letters", "1.5x", false, ARG_INVALID, "", 0, "2032IE: Invalid value: '1.5x',"},
    {"OnlyExponent", "e5", false, ARG_INVALID, "", 2, "2032IE: Invalid value: 'e5',"},
    {"SignInside", "1-2", false, ARG_INVALID, "", 3, "2032IE: Invalid value: '1-2',"},
    {"Overflow", "1e400", false, ARG_OUT_OF_RANGE, "", 5,
     "2042IE: Invalid double-precision floating-point value: 1e400, values in the range: -9223372036854775808 to "
     "9223372036854775808, expected."},
    {"Underflow", "1e-400", false, ARG_OUT_OF_RANGE, "", 6, "2042IE: Invalid double-precision floating-point value: 1e-400,"},
    {"Missing", "  ", false, ARG_MISSING, "", 0,
     "2031IE: Missing argument, double-precision floating-point value expected."},
};

class FloatTable : public ::testing::TestWithParam<FloatCase> {};

TEST_P(FloatTable, TextThenConversion)
{
    const FloatCase& c = GetParam();
    Outcome o = Call<SFloatArg>(c.text, [](SFloatArg& a) { a.m_value = 7; }, FloatBoth);
    EXPECT_EQ(c.ok, o.ok);
    EXPECT_EQ(c.code, o.code);
    EXPECT_EQ(c.moved, o.moved);
    EXPECT_EQ(c.ok ? std::string(c.value) : std::string("7.000000"), o.value);
    if (*c.message == '\0') {
        EXPECT_EQ("", o.console);
    } else {
        // The floating-point messages never wait for the report flag.
        EXPECT_NE(std::string::npos, o.console.find(StageLine(c.message))) << o.console;
        EXPECT_EQ(static_cast<unsigned>(std::stoi(c.message)), o.rc);
    }
}

INSTANTIATE_TEST_SUITE_P(Words, FloatTable, ::testing::ValuesIn(kFloatCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FloatConversion, RequestLimitsAndEmptyWord)
{
    Outcome high = Call<SFloatArg>("5", [](SFloatArg& a) {
        a.m_min = 0;
        a.m_max = 4;
    }, FloatBoth);
    EXPECT_EQ(ARG_OUT_OF_RANGE, high.code);
    EXPECT_NE(std::string::npos, high.console.find("value: 5, values in the range: 0 to 4, expected.")) << high.console;
    // Standing on a trailing character that is not skipped: nothing to read.
    Outcome empty = Call<SFloatArg>(")", [](SFloatArg& a) {
        a.m_trailing = ")";
        a.m_skipLeading = false;
    }, [](CStageManager& m, SFloatArg& a) { return m.GetFloatText(&a); });
    EXPECT_EQ(ARG_INVALID, empty.code);
    EXPECT_EQ(0, empty.moved);
    EXPECT_NE(std::string::npos, empty.console.find("2032IE: Invalid value: ')',")) << empty.console;
    // A conversion of nothing is no value.
    Outcome nothing = Call<SFloatArg>("", [](SFloatArg& a) { a.m_out->clear(); },
                                      [](CStageManager& m, SFloatArg& a) { return m.ConvertFloat(&a); });
    EXPECT_EQ(ARG_INVALID, nothing.code);
}

// NextWord and NextToken issue no messages: they run here directly.
struct WordRun {
    bool ok;
    std::string word;
    long moved;
};

WordRun Word(const char* text, const std::function<void(SWordArg&)>& setup = nullptr)
{
    CStageManager m;
    SWordArg arg(nullptr);
    const char* cursor = text;
    std::string out = "stale";
    arg.m_cursor = &cursor;
    arg.m_out = &out;
    if (setup)
        setup(arg);
    bool ok = m.NextWord(&arg);
    return {ok, out, static_cast<long>(cursor - text)};
}

TEST(NextWord, CursorAndSets)
{
    WordRun two = Word("  alpha   beta");
    EXPECT_TRUE(two.ok);
    EXPECT_EQ("alpha", two.word);
    EXPECT_EQ(10, two.moved);  // on "beta"
    WordRun paren = Word("word) x");
    EXPECT_EQ("word)", paren.word);
    WordRun closed = Word("word) x", [](SWordArg& a) { a.m_trailing += ')'; });
    EXPECT_EQ("word", closed.word);
    EXPECT_EQ(6, closed.moved);
    WordRun blanks = Word(" \t\n ");
    EXPECT_FALSE(blanks.ok);
    EXPECT_EQ("", blanks.word);
    EXPECT_EQ(4, blanks.moved);
    WordRun empty = Word("");
    EXPECT_FALSE(empty.ok);
    EXPECT_EQ(0, empty.moved);
    // A trailing character that was not skipped gives an empty word.
    WordRun standing = Word(" x", [](SWordArg& a) { a.m_skipLeading = false; });
    EXPECT_TRUE(standing.ok);
    EXPECT_EQ("", standing.word);
    EXPECT_EQ(1, standing.moved);
    WordRun kept = Word("a  b", [](SWordArg& a) { a.m_skipTrailing = false; });
    EXPECT_EQ(1, kept.moved);
}

TEST(NextToken, EveryWhiteSpaceDelimits)
{
    CStageManager m;
    const char* text = "\v\f first\r\tsecond  ";
    const char* p = text;
    std::string token;
    ASSERT_TRUE(m.NextToken(&p, &token));
    EXPECT_EQ("first", token);
    EXPECT_STREQ("second  ", p);
    ASSERT_TRUE(m.NextToken(&p, &token));
    EXPECT_EQ("second", token);
    EXPECT_STREQ("", p);
    EXPECT_FALSE(m.NextToken(&p, &token));
    EXPECT_EQ("", token);
    const char* blanks = "   ";
    p = blanks;
    EXPECT_FALSE(m.NextToken(&p, &token));
    EXPECT_EQ(blanks + 3, p);
}

TEST(Requests, ResetKeepsCursorOutputCodeAndValue)
{
    const char* cursor = "x";
    std::string out;
    SIntegerArg i(nullptr);
    i.m_cursor = &cursor;
    i.m_out = &out;
    i.m_report = i.m_signed = i.m_allowPoint = true;
    i.m_skipLeading = i.m_skipTrailing = false;
    i.m_minPositive = 0, i.m_maxPositive = 9, i.m_minNegative = -9, i.m_maxNegative = -2;
    i.m_leading = i.m_trailing = ";";
    i.m_code = ARG_MISSING;
    i.m_value = 5;
    i.Reset();
    EXPECT_FALSE(i.m_report || i.m_signed || i.m_allowPoint);
    EXPECT_TRUE(i.m_skipLeading && i.m_skipTrailing);
    EXPECT_EQ(1, i.m_minPositive);
    EXPECT_EQ(2147483647, i.m_maxPositive);
    EXPECT_EQ(-2147483647, i.m_minNegative);
    EXPECT_EQ(-1, i.m_maxNegative);
    EXPECT_EQ(" \n\t", i.m_leading);
    EXPECT_EQ(" \n\t", i.m_trailing);
    EXPECT_EQ(&cursor, i.m_cursor);
    EXPECT_EQ(&out, i.m_out);
    EXPECT_EQ(ARG_MISSING, i.m_code);
    EXPECT_EQ(5, i.m_value);

    SFloatArg f(nullptr);
    EXPECT_EQ(-9223372036854775808.0, f.m_min);
    EXPECT_EQ(9223372036854775808.0, f.m_max);
    f.m_min = 1, f.m_max = 2, f.m_report = true, f.m_trailing = ";", f.m_value = 3;
    f.Reset();
    EXPECT_EQ(-9223372036854775808.0, f.m_min);
    EXPECT_EQ(9223372036854775808.0, f.m_max);
    EXPECT_FALSE(f.m_report);
    EXPECT_EQ(" \n\t", f.m_trailing);
    EXPECT_EQ(3, f.m_value);

    SWordArg w(nullptr);
    w.m_skipLeading = false, w.m_trailing = ")";
    w.Reset();
    EXPECT_TRUE(w.m_skipLeading);
    EXPECT_EQ(" \n\t", w.m_trailing);
}

}  // namespace
