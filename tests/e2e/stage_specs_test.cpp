// The specs stage through pipe: every source, modifier, placement and
// alignment on small records, the steps, two input streams with SELECT and
// STOP, and the refusals with their message numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "tests/harness/pipe_runner.h"
#include "tests/harness/record_table.h"

namespace {

using ductest::Has;
using ductest::PipeRun;
using ductest::RunPipe;
using ductest::Sandbox;

using ductest::NetRun;
using ductest::Records;

// specs on one input stream.
NetRun Specs(const std::string& operands, const Records& input)
{
    return ductest::RunNet("< in0 | specs " + operands + " | > out0", {input}, 1);
}

// specs with an input stream for each list of records, in stream order.
NetRun SpecsOn(const std::string& operands, const std::vector<Records>& inputs)
{
    std::string spec = "(end ~) < in0 | s: specs " + operands + " | > out0";
    for (size_t i = 1; i < inputs.size(); ++i)
        spec += " ~ < in" + std::to_string(i) + " | s:";
    return ductest::RunNet(spec, inputs, 1);
}

struct Case {
    const char* operands;
    Records input;
    Records output;
};

void CheckCases(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("specs ") + c.operands);
        NetRun r = Specs(c.operands, c.input);
        EXPECT_EQ(0, r.rc) << r.err;
        EXPECT_EQ(c.output, r.out[0]);
    }
}

TEST(SpecsSources, ColumnsWordsFieldsAndLiterals)
{
    CheckCases({
        {"1-* 1", {"abc", "de"}, {"abc", "de"}},
        {"w2 1 w1 nw", {"a b", "one two three"}, {"b a", "two one"}},
        // Keywords are runs of letters: W2 N is WORDS 2 NEXT.
        {"W2 N", {"x y z"}, {"y"}},
        {"WORDS 2 NEXT", {"x y z"}, {"y"}},
        {"word -1 1 Words 1;2 nw", {"a b c"}, {"c a b"}},
        {"2.3 1 -2;-1 nw 3 nw", {"abcdef"}, {"bcd ef c"}},
        // Words and fields past the end give nothing.
        {"w4 1 /]/ n f9 n", {"a b"}, {"]"}},
        {"FS /,/ F2-3 1", {"a,,c,d"}, {",c"}},
        {"FIELDSEP x2C f-1 1", {"a,b,c"}, {"c"}},
        // Blanks are field separators too: two of them make an empty field.
        {"F2 1 /]/ n F3 n", {"a  b"}, {"]b"}},
        {"WS /,;/ W3 1", {"a,;b;;c,d"}, {"c"}},
        {"WORDSEPARATOR /,/ WS SPACE w2 1", {"a,b c"}, {"c"}},
        // A separator stays in force for the items after it only.
        {"w2 1 WS /,/ w2 nw", {"a,b c,d"}, {"c,d b c"}},
        // A column range is tried before a literal.
        {"/abc/ 1", {"x"}, {"abc"}},
        {"x616263 1", {"x"}, {"abc"}},
        {"b0110000101100010 1", {"x"}, {"ab"}},
        {"-q- 1 *r* n", {"x"}, {"qr"}},
    });
}

TEST(SpecsSources, RecordNumbers)
{
    CheckCases({
        {"RECNO 1", {"a", "b", "c"}, {"         1", "         2", "         3"}},
        {"RECNO STRIP 1", {"a", "b", "c"}, {"1", "2", "3"}},
        {"RECNO FROM 5 BY 5 1", {"a", "b", "c"}, {"         5", "        10", "        15"}},
        {"recno by 3 1", {"a", "b"}, {"         1", "         4"}},
        // RECNO followed at once by its placement.
        {"RECNO1 1-* nw", {"a", "b"}, {"         1 a", "         2 b"}},
        // Each item counts on its own.
        {"recno strip 1 recno from 10 strip nw", {"a", "b"}, {"1 10", "2 11"}},
        // The counters are 64-bit: no wrap past 2147483647.
        {"RECNO FROM 2147483647 BY 2147483647 STRIP 1", {"a", "b", "c"}, {"2147483647", "4294967294", "6442450941"}},
    });
}

TEST(SpecsSources, TimeAndDateAreReadForEachRecord)
{
    NetRun r = Specs("TIME1 DATE nw 1-* nw", {"a", "b"});
    ASSERT_EQ(0, r.rc) << r.err;
    ASSERT_EQ(2u, r.out[0].size());
    const std::regex form("[0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}/[01][0-9]/[0-3][0-9] [ab]");
    for (const std::string& record : r.out[0])
        EXPECT_TRUE(std::regex_match(record, form)) << record;
    EXPECT_EQ('a', r.out[0][0].back());
    EXPECT_EQ('b', r.out[0][1].back());
}

TEST(SpecsModifiers, InTheirOrder)
{
    CheckCases({
        {"1-* STRIP 1 /]/ n", {" \ta b \t"}, {"a b]"}},
        {"1-* REVERSE 1", {"abc"}, {"cba"}},
        {"1-* rev up 1", {"abC"}, {"CBA"}},
        {"1-* UPPER 1", {"aZ9\xe4"}, {"AZ9\xe4"}},
        {"1-* LOW 1", {"AbC\xc4"}, {"abc\xc4"}},
        {"1-* C2X 1", {"AB", "a b"}, {"4142", "612062"}},
        {"1-* C2B 1", {"A"}, {"01000001"}},
        {"1-* X2C 1", {"414243"}, {"ABC"}},
        {"1-* B2C 1", {"0100000101000010"}, {"AB"}},
        // An empty field is not converted, so an empty record passes X2C.
        {"1-* X2C 1 /]/ n", {"", "41"}, {"]", "A]"}},
        // Strip, reverse, case, conversion: in that order.
        {"1-* STRIP REV UP C2X 1", {" ab "}, {"4241"}},
    });
}

TEST(SpecsModifiers, CharacterToDigitsConvertsEveryByte)
{
    // The byte 0 is converted like any other.
    CheckCases({
        {"1-* C2X 1", {std::string("a\0b", 3)}, {"610062"}},
        {"1-* C2B 1", {std::string("\0\xff", 2)}, {"0000000011111111"}},
    });
}

TEST(SpecsPlacement, ColumnsNextAndNextword)
{
    CheckCases({
        {"1-* 5", {"ab"}, {"    ab"}},
        {"PAD * 1-* 5", {"ab"}, {"****ab"}},
        {"PAD SPACE 1-* 3", {"ab"}, {"  ab"}},
        {"pad x2D 1-* 3", {"ab"}, {"--ab"}},
        // Each item fills with the pad in force when it was given.
        {"/a/ 3 PAD - /b/ 6", {"x"}, {"  a--b"}},
        // Overlay, and extension with the pad.
        {"1-* 1 /XY/ 2", {"abcd"}, {"aXYd"}},
        {"1-* 1 /X/ 10", {"abc"}, {"abc      X"}},
        {"1-* 1 /XYZ/ 3", {"abcd"}, {"abXYZ"}},
        {"1-* 1 /X/ 2-4", {"abcdef"}, {"aX  ef"}},
        {"1-* 1 /X/ 2.2", {"abcdef"}, {"aX def"}},
        {"1-* 1 /X/ 2;3", {"abcdef"}, {"aX def"}},
        {"/a/ 1 /b/ nw /c/ next", {"x"}, {"a bc"}},
        // NEXTWORD puts its blank before a field that is not empty, even at
        // the start of the record; an empty field gets none.
        {"w1 nw", {"abc", ""}, {" abc", ""}},
        {"/a/ 1 w3 nw /b/ nextword", {"x"}, {"a b"}},
        {"1-* N.5 /]/ n", {"ab"}, {"ab   ]"}},
        {"1-* N.5 RIGHT", {"ab"}, {"   ab"}},
        {"1-* NW.4 R", {"ab"}, {"   ab"}},
        {"/a/ 1 1-* NEXTW.2", {"xyz"}, {"a xy"}},
        {"1-* NEXT.3 /]/ n", {"abcdef"}, {"abc]"}},
        // A width after NEXT pads even an empty field; NEXTWORD then puts no blank.
        {"/a/ 1 w5 NW.2 /]/ N", {"x"}, {"a  ]"}},
    });
}

TEST(SpecsPlacement, Alignments)
{
    CheckCases({
        {"/abc/ 1.5 /]/ n", {"x"}, {"abc  ]"}},
        {"/abc/ 1.5 RIGHT", {"x"}, {"  abc"}},
        {"/abc/ 1.5 CENTRE /]/ n", {"x"}, {" abc ]"}},
        {"/abc/ 1.6 CENTER /]/ n", {"x"}, {" abc  ]"}},
        {"/abcdefghij/ 1.4 C", {"x"}, {"defg"}},
        {"/abcdefghij/ 1.4 LEFT", {"x"}, {"abcd"}},
        {"/abcdefghij/ 1.4 R", {"x"}, {"ghij"}},
        {"/abcdefghij/ 1.4", {"x"}, {"abcd"}},
        // The alignment first trims the blanks on its side.
        {"1-* 1-6 LEFT /]/ n", {"  ab"}, {"ab    ]"}},
        {"1-* 1-6 CENTRE /]/ n", {" \tab  "}, {"  ab  ]"}},
        {"1-* 3-8 RIGHT", {"  ab  "}, {"      ab"}},
        // A single output column keeps the field's length.
        {"1-* 2 RIGHT /]/ n", {"ab  "}, {" ab]"}},
        {"PAD . /ab/ 1.4 c", {"x"}, {".ab."}},
    });
}

TEST(SpecsSteps, WriteReadAndReadstop)
{
    CheckCases({
        {"1-* 1 WRITE /lit/ 1", {"a", "b"}, {"a", "lit", "b", "lit"}},
        // A WRITE as the last entry is the cycle's own write.
        {"1-* 1 WRITE", {"a", "b"}, {"a", "b"}},
        {"1-* 1 READSTOP 1-* NEXT", {"a", "b", "c"}, {"ab", "c"}},
        {"1-* 1 READSTOP 1-* NEXT", {"a", "b", "c", "d"}, {"ab", "cd"}},
        // READ goes on with an empty record at end of file.
        {"1-* 1 READ /x/ NEXT", {"a", "b", "c"}, {"ax", "cx"}},
        {"1-* 1 READSTOP /x/ NEXT", {"a", "b", "c"}, {"ax", "c"}},
        {"1-* 1 READ 1-* nw READ 1-* nw", {"a", "b", "c", "d"}, {"a b c", "d"}},
        // Keywords in any case; a trailing PAD or SELECT has no effect.
        {"1-* 1 pad x", {"ab"}, {"ab"}},
        {"1-* 1 Select 0", {"ab"}, {"ab"}},
        // Empty records at end of file make empty output records too.
        {"1-* 1", {"a", ""}, {"a", ""}},
    });
}

TEST(SpecsStreams, SelectAndStop)
{
    struct TwoCase {
        const char* operands;
        Records input0;
        Records input1;
        Records output;
    };
    const TwoCase cases[] = {
        // ALLEOF (the default): stream 0 goes on with empty records of stream 1.
        {"SELECT 0 1-* 1 SELECT 1 1-* NEXT", {"a", "b", "c"}, {"1"}, {"a1", "b", "c"}},
        {"SELECT 0 1-* 1 SELECT 1 1-* NEXT", {"a"}, {"1", "2"}, {"a1", "2"}},
        {"STOP ALL SELECT 1 1-* 1 SELECT 0 1-* NEXT", {"a"}, {"1", "2"}, {"1a", "2"}},
        {"STOP ANYEOF SELECT 0 1-* 1 SELECT 1 1-* NEXT", {"a", "b", "c"}, {"1"}, {"a1"}},
        {"STOP ANY SELECT 0 1-* 1 SELECT 1 1-* NEXT", {"a"}, {"1", "2", "3"}, {"a1"}},
        // STOP 1 is ANYEOF; a count above the selected streams is ALLEOF.
        {"STOP 1 SELECT 0 1-* 1 SELECT 1 1-* NEXT", {"a", "b"}, {"1"}, {"a1"}},
        {"STOP 7 SELECT 0 1-* 1 SELECT 1 1-* NEXT", {"a", "b"}, {"1"}, {"a1", "b"}},
        // The SELECT holds until a step: the READ reads stream 1, the last item stream 0.
        {"SELECT 1 1-* 1 READ 1-* NEXT", {"a", "b"}, {"1", "2", "3", "4", "5"}, {"1a", "3b", "5"}},
        {"SELECT 1 w2 1 SELECT 0 w1 nw", {"a b", "c d"}, {"1 2", "3 4"}, {"2 a", "4 c"}},
        // Only the selected streams are read: stream 1 alone.
        {"SELECT 1 1-* 1", {"a"}, {"1", "2"}, {"1", "2"}},
    };
    for (const TwoCase& c : cases) {
        SCOPED_TRACE(std::string("specs ") + c.operands);
        NetRun r = SpecsOn(c.operands, {c.input0, c.input1});
        EXPECT_EQ(0, r.rc) << r.err;
        EXPECT_EQ(c.output, r.out[0]);
    }
}

// The position of the first log line that ends with `tail`, or the size of
// the log when there is none.
size_t Position(const std::vector<std::string>& log, const std::string& tail)
{
    auto it = std::find_if(log.begin(), log.end(), [&](const std::string& line) {
        return line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
    });
    EXPECT_NE(log.end(), it) << "missing log line: " << tail;
    return static_cast<size_t>(it - log.begin());
}

TEST(SpecsStreams, TheInputIsReleasedOnlyOnceTheOutputRecordIsTaken)
{
    // pass holds the output record of specs until it has written it on.
    Sandbox box;
    PipeRun run = RunPipe(box, "gen 10 LOG log | specs 1-* 1 /x/ n | pass LOG log | sink FILE out");
    ASSERT_EQ(0, run.rc) << run.result.err;
    const std::vector<std::string> log = ductest::Lines(box.ReadFile("log"));
    for (int i = 1; i <= 10; ++i) {
        const std::string n = std::to_string(i);
        // The writer of the input record still waits when its output is taken.
        EXPECT_LT(Position(log, " peek " + n + "x"), Position(log, "gen done " + n));
        EXPECT_LT(Position(log, " release " + n + "x"), Position(log, "gen done " + n));
        if (i < 10) {
            EXPECT_GT(Position(log, "gen out " + std::to_string(i + 1)), Position(log, " release " + n + "x"));
        }
    }
}

TEST(SpecsStreams, EndsWhenItsOutputGoes)
{
    // var takes the first record and ends: specs must end too, though its
    // input never does.
    Sandbox box;
    ductest::RunResult r =
        box.Run("address RXPIPE 'PIPE gen forever | specs 1-* 1 /x/ n | var first'\nsay rc first\n");
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ("0 1x", ductest::Lines(r.out).at(0)) << r.err;
}

TEST(SpecsStreams, StopCountsTheStreamsAtEndOfFile)
{
    const std::vector<Records> inputs = {{"a", "b", "c"}, {"1"}, {"x", "y"}};
    const std::string items = " SELECT 0 1-* 1 SELECT 1 1-* N SELECT 2 1-* N";
    const struct {
        const char* stop;
        Records output;
    } cases[] = {
        {"STOP 1", {"a1x"}},
        {"STOP 2", {"a1x", "by"}},
        {"STOP 3", {"a1x", "by", "c"}},
        {"", {"a1x", "by", "c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stop);
        NetRun r = SpecsOn(c.stop + items, inputs);
        EXPECT_EQ(0, r.rc) << r.err;
        EXPECT_EQ(c.output, r.out[0]);
    }
}

TEST(SpecsStreams, StreamAtEndOfFileFromTheStart)
{
    // hole writes nothing: stream 1 is at end of file at once.
    NetRun any = ductest::RunNet("(end ~) < in0 | s: specs STOP ANYEOF 1-* 1 SELECT 1 1-* N | > out0 ~ "
                                 "literal /x/ | hole | s:",
                                 {{"a", "b"}}, 1);
    EXPECT_EQ(0, any.rc) << any.err;
    EXPECT_EQ(Records{}, any.out[0]);
    NetRun all = ductest::RunNet("(end ~) < in0 | s: specs 1-* 1 SELECT 1 1-* N | > out0 ~ literal /x/ | hole | s:",
                                 {{"a", "b"}}, 1);
    EXPECT_EQ(0, all.rc) << all.err;
    EXPECT_EQ((Records{"a", "b"}), all.out[0]);
}

TEST(SpecsStreams, UndefinedStreamsAreRefusedByTheRun)
{
    {
        NetRun r = SpecsOn("SELECT 2 1-* 1", {{"a"}, {"1"}});
        EXPECT_EQ(2044, r.rc);
        EXPECT_TRUE(Has(r.err, "stream(s): 2. Highest that can be selected is stream: 1.")) << r.err;
        EXPECT_TRUE(r.out[0].empty());
    }
    {
        // Numbers past the slot table are refused alike, listed after the others.
        NetRun r = Specs("SELECT 7 1-* 1 SELECT 5000 1-* 1 SELECT 3 1-* 1 SELECT 2147483647 1-* 1", {"a"});
        EXPECT_EQ(2044, r.rc);
        EXPECT_TRUE(Has(r.err, "stream(s): 3,7,5000,2147483647. Highest that can be selected is stream: 0."))
            << r.err;
        EXPECT_TRUE(r.out[0].empty());
    }
}

TEST(SpecsRefusals, MessageNumbers)
{
    struct Refusal {
        const char* operands;
        long long rc;
        const char* text;  // part of the message, or ""
    };
    const Refusal cases[] = {
        {"", 2015, "'input group' expected"},
        {"STOP ANY", 2015, "'input group' expected"},
        {"1-* 1 READ", 0, ""},
        {"READ", 2015, "'input group' expected"},
        {"STOP", 2020, ""},
        {"STOP NEVER 1-* 1", 2061, "'NEVER 1-* 1'"},
        {"1-*", 2015, "'output group' expected"},
        {"1-* STRIP", 2015, "'output group' expected"},
        {"5-3 1", 2004, ""},
        {"w 5-3 1", 2004, ""},
        {"0 1", 2051, ""},
        {"w 0 1", 2051, ""},
        // A from.length past the largest column: the range service says so.
        {"2147483000.1000 1", 2025, ""},
        {"RECNO BY 2 FROM 5 1", 2005, "'FROM 5 1', output group expected"},
        {"RECNO FROM 5", 2020, ""},
        {"RECNO", 2020, ""},
        {"1-* UPPER STRIP 1", 2005, "'STRIP 1', output group expected"},
        {"1-* NX", 2005, "'NX', output group expected"},
        {"w", 2020, ""},
        {"WORDS x 1", 2009, "'x 1'"},
        {"f /a/ 1", 2009, "'/a/ 1'"},
        {"1-* N.", 2020, ""},
        {"1-* NW.x", 2009, "'x'"},
        {"SELECT", 2020, ""},
        {"PAD", 2035, ""},
        {"WS", 2019, ""},
        {"FIELDSEPARATOR", 2019, ""},
        {"WS // w1 1", 2023, ""},
        {"1-* -1", 2052, ""},
        {"1-* 3-*", 2046, ""},
        {"1-* C2X X2C 1", 2005, "'X2C 1', output group expected"},
        {"/abc 1", 2022, ""},
        {"1-* 1 extra", 2022, ""},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(std::string("specs ") + c.operands);
        NetRun r = Specs(c.operands, {"a"});
        EXPECT_EQ(c.rc, r.rc) << r.err;
        EXPECT_TRUE(Has(r.err, c.text)) << r.err;
        if (c.rc != 0) {
            EXPECT_TRUE(r.out[0].empty());
        }
    }
}

TEST(SpecsRefusals, ConversionOfDigitsThatAreNone)
{
    const struct {
        const char* operands;
        const char* record;
        long long rc;
    } cases[] = {
        {"1-* X2C 1", "414", 2038},
        {"1-* X2C 1", "41zz", 2043},
        {"1-* X2C 1", "4100", 2037},
        {"1-* B2C 1", "0100", 2038},
        {"1-* B2C 1", "00000000", 2039},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.operands) + " on " + c.record);
        NetRun r = Specs(c.operands, {c.record});
        EXPECT_EQ(c.rc, r.rc) << r.err;
    }
}

TEST(SpecsRefusals, RecordsLongerThanTheMaximumAreRefusedBeforeTheyAreBuilt)
{
    // The maximum record length of the test settings is 65536.
    {
        NetRun r = Specs("/x/ 65536", {"a"});
        EXPECT_EQ(0, r.rc) << r.err;
        ASSERT_EQ(1u, r.out[0].size());
        EXPECT_EQ(65536u, r.out[0][0].size());
    }
    const struct {
        const char* operands;
        const char* length;
    } cases[] = {
        {"/x/ 65537", "65537"},
        {"1-* 65536", "65537"},
        {"1-* N.2147483647", "2147483647"},
        {"1-* 1 /y/ NW.2147483647", "2147483647"},
        {"/x/ 2147483647", "2147483647"},
        {"/x/ 2147483647.1", "2147483647"},
        {"/x/ 1-2147483647", "2147483647"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operands);
        NetRun r = Specs(c.operands, {"ab", "cd"});
        EXPECT_EQ(2072, r.rc) << r.err;
        EXPECT_TRUE(Has(r.err, std::string("length: ") + c.length + ", exceeds")) << r.err;
        EXPECT_TRUE(r.out[0].empty());
        EXPECT_FALSE(r.run.result.timedOut);
    }
}

}  // namespace
