// CASEI( ) and ZONE( ) prefixes: the grammar and its messages, the group
// made active, the part a stage then sees of a record, the whole record it
// passes on, and the operand text as written beside the upper-cased one.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

#include "engine/connection.h"
#include "engine/operands.h"
#include "engine/stage.h"
#include "engine/stagemanager.h"
#include "tests/unit/engine/operandcall.h"

namespace {

using ductest::CallOnStage;

// "<casei><reverse> <C|W|F> <from> <to>", or "" when no group is stored.
std::string Summary(const SInputGroup* g)
{
    if (g == nullptr)
        return "";
    std::ostringstream out;
    out << g->m_casei << g->m_reverse << ' ' << (g->m_word ? 'W' : g->m_field ? 'F' : 'C') << ' ' << g->m_from << ' '
        << g->m_to;
    return out.str();
}

struct GroupCase {
    const char* name;
    const char* arguments;
    bool ok;
    const char* rest;     // the operand text left at the position
    const char* group;    // Summary of the stored group
    const char* record;   // a record delivered to the stage, or null
    const char* part;     // what the stage sees of it
    const char* message;  // after the header, or "" for none
};

const char* const kWhole = "2147483647";

const GroupCase kGroupCases[] = {
    {"NoPrefix", "/abc/", true, "/abc/", "", nullptr, "", ""},
    {"NotAKeyword", "CASEIX(1) x", true, "CASEIX(1) x", "", nullptr, "", ""},
    {"CaseiEmpty", "CASEI() /abc/", true, "/ABC/", "10 C 1 2147483647", "aBc", "ABC", ""},
    {"CaseiBlankLowerCase", "casei( ) x", true, "X", "10 C 1 2147483647", "xY z", "XY Z", ""},
    {"ZoneEmpty", "ZONE() /abc/", true, "/abc/", "00 C 1 2147483647", "aBc", "aBc", ""},
    {"CaseiReverse", "CASEI(REV) x", true, "X", "11 C 1 2147483647", "abc", "CBA", ""},
    {"CaseiZoneWordReverse", "CASEI(ZONE W 2 REV) x", true, "X", "11 W 2 2", "one two three", "OWT", ""},
    {"CaseiZoneSeparatorWords", "CASEI(ZONE WS /,/ WORDS -1) x", true, "X", "10 W -1 -1", "a,b,,c,", "C", ""},
    {"ZoneColumnsCaseiReverse", "ZONE(3-5 CASEI REV) x", true, "X", "11 C 3 5", "abcdefg", "EDC", ""},
    {"ZoneCaseiOnly", "ZONE(CASEI) x", true, "X", "10 C 1 2147483647", "ab", "AB", ""},
    {"ZoneSingleColumn", "ZONE(5) x", true, "x", "00 C 5 5", "abcdefg", "e", ""},
    {"ZoneNegativeColumns", "ZONE( -3;-1 ) x", true, "x", "00 C -3 -1", "abcdef", "def", ""},
    {"ZoneBlankBeforeParenthesis", "ZONE (1-2)x", true, "x", "00 C 1 2", "abc", "ab", ""},
    {"ZoneWordSeparator", "ZONE(WS /;/ W 2) x", true, "x", "00 W 2 2", "a;b c;d", "b c", ""},
    {"ZoneFieldSpace", "ZONE(FS SPACE F -1) x", true, "x", "00 F -1 -1", "a b  c", "c", ""},
    {"ZoneWordSeparatorLongForm", "ZONE(wordseparator b00101100 W -1) x", true, "x", "00 W -1 -1", "a,b c,d", "d", ""},
    {"ZoneFieldHexSeparator", "ZONE(FIELDSEP x2C FIELDS 2;-1) x", true, "x", "00 F 2 -1", "a,b,,c", "b,,c", ""},
    {"ZoneSelectsNothing", "ZONE(W 5) x", true, "x", "00 W 5 5", "a b", "", ""},
    // Refused: the group is never made active.
    {"ZoneReverseBeforeCasei", "ZONE(REV CASEI) x", false, "", "01 C 1 2147483647", nullptr, "",
     "2005IE: Invalid argument: 'CASEI', ) expected."},
    {"CaseiZoneWithParenthesis", "CASEI(ZONE) x", false, "", "10 C 1 2147483647", nullptr, "",
     "2005IE: Invalid argument: 'ZONE', ) expected."},
    {"LeftoverText", "ZONE(1-2 junk here ) x", false, "", "00 C 1 2", nullptr, "",
     "2005IE: Invalid argument: 'junk here', ) expected."},
    {"SeparatorWithoutClosingDelimiter", "ZONE(WS ; W 2) x", false, "", "", nullptr, "",
     "2022IE: Missing termination delimiter: ';' expected at end of string: '; W 2) x'."},
    {"WordsWithoutRange", "ZONE(W) x", false, "", "", nullptr, "", "2009IE: Invalid argument: ') x', integer expected."},
    {"WordsWithText", "ZONE(W abc) x", false, "", "", nullptr, "",
     "2009IE: Invalid argument: 'abc) x', integer expected."},
    {"WordsWithBadRange", "ZONE(W 9-5) x", false, "", "", nullptr, "",
     "2004IE: Invalid 'from-to' combination. from: 9 to: 5. 'from' must be <= 'to'."},
    {"WordsAtTheEnd", "ZONE(WORDS", false, "", "", nullptr, "", "2020IE: Missing argument, integer expected."},
    {"SeparatorNullString", "CASEI(ZONE FS // F2) x", false, "", "", nullptr, "",
     "2023IE: Null delimited string at: '// F2) x'."},
    {"SeparatorAtTheEnd", "ZONE(WS", false, "", "", nullptr, "", "2019IE: Missing argument, delimited string expected."},
    {"NothingInZone", "ZONE(", false, "", "", nullptr, "", "2015IE: Missing argument: 'input group' expected."},
    {"NothingAfterZoneInCasei", "CASEI(ZONE", false, "", "", nullptr, "",
     "2015IE: Missing argument: 'input group' expected."},
    {"KeywordAtTheEnd", "CASEI", false, "", "", nullptr, "", "2015IE: Missing argument: '(' expected."},
    {"NoOpeningParenthesis", "casei x", false, "", "", nullptr, "", "2005IE: Invalid argument: 'x', '(' expected."},
    {"NoClosingParenthesis", "CASEI(REV", false, "", "11 C 1 2147483647", nullptr, "",
     "2015IE: Missing argument: ')' expected."},
};

void PrintTo(const GroupCase& c, std::ostream* os)
{
    *os << c.arguments;
}

class GroupTable : public ::testing::TestWithParam<GroupCase> {};

TEST_P(GroupTable, PrefixGroupAndPart)
{
    const GroupCase& c = GetParam();
    const std::string record = c.record != nullptr ? c.record : "";
    auto call = CallOnStage(c.arguments, [&](CStageManager& m, CProcess& stage, CStage& owner) {
        const char* p = owner.GetArguments();
        const bool ok = m.ParseGroupPrefix(&stage, &p);
        std::string result = std::to_string(ok) + std::to_string(owner.IsInputGroupActive()) + "\n" +
                             (ok ? p : "") + "\n" + Summary(owner.GetInputGroup()) + "\n";
        if (c.record != nullptr)
            result += *owner.ApplyInputGroup(record) + "\n" + owner.GetGroupOriginal();
        return result;
    });
    ASSERT_TRUE(call.finished) << call.console;
    std::string expected = std::to_string(c.ok) + std::to_string(c.ok && *c.group != '\0') + "\n" + c.rest + "\n" +
                           c.group + "\n";
    if (c.record != nullptr)
        expected += std::string(c.part) + "\n" + record;
    EXPECT_EQ(expected, call.result);
    ductest::ExpectMessage(call.console, call.rc, c.message);
}

INSTANTIATE_TEST_SUITE_P(InputGroups, GroupTable, ::testing::ValuesIn(kGroupCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InputGroup, SeparatorsKeptPerKind)
{
    auto separators = [](const std::string& arguments) {
        auto call = CallOnStage(arguments, [](CStageManager& m, CProcess& stage, CStage& owner) {
            const char* p = owner.GetArguments();
            if (!m.ParseGroupPrefix(&stage, &p))
                return std::string("refused");
            const SInputGroup* g = owner.GetInputGroup();
            return g->m_wordSeparators + "|" + g->m_fieldSeparators + "|" + std::to_string(g->m_field) +
                   std::to_string(g->m_rangeGiven) + "|" + *owner.ApplyInputGroup("ab-cd;ef");
        });
        EXPECT_TRUE(call.finished) << call.console;
        return call.result;
    };
    EXPECT_EQ(";,| |00|ef", separators("ZONE(WS /;,/ W -1;-1) x"));
    // Field separators without FIELDS: the zone stays a column range.
    EXPECT_EQ(" |-|01|b-", separators("ZONE(FS x2D 2-3) x"));
    EXPECT_EQ(" |-|10|cd;ef", separators("ZONE(FIELDSEPARATOR /-/ F 2) x"));
}

TEST(InputGroup, StagePassesOnTheWholeRecord)
{
    auto call = CallOnStage("CASEI(ZONE W 2) /B/", [](CStageManager& m, CProcess& stage, CStage& writer) {
        const char* p = writer.GetArguments();
        if (!m.ParseGroupPrefix(&stage, &p))
            return std::string("refused");
        // The stage reads "one b three" and writes what it saw on to a reader.
        m.AddStage(0, 0, "reader", false, "");
        CStage* reader = m.GetStage(0, 1);
        writer.AddOutputStream();
        writer.ConnectOutput(0, 0, 1, 0);
        reader->AddInputStream();
        reader->ConnectInput(0, 0, 0, 0);
        const std::string record = "one b three";
        const std::string* seen = writer.ApplyInputGroup(record);
        std::string result = *seen + "|" + std::to_string(writer.IsCaseInsensitive()) + "|";
        m.BindStreams(0, 0);
        CConnection* connection = writer.GetOutStream(0)->GetConnection();
        if (connection == nullptr || !connection->IsOpen())
            return result + "not connected";
        connection->Offer(*seen);
        return result + std::string(connection->GetRecord());
    });
    ASSERT_TRUE(call.finished) << call.console;
    EXPECT_EQ("B|1|one b three", call.result);
}

TEST(InputGroup, CaseiKeepsTheExpressionAsWritten)
{
    // Upper-casing \d+x gives \D+X, which matches the opposite characters;
    // the stage reads the expression again from the text as written and
    // compiles it case-insensitive.
    auto call = CallOnStage("CASEI() /\\d+x/", [](CStageManager& m, CProcess& stage, CStage& owner) {
        const char* p = owner.GetArguments();
        if (!m.ParseGroupPrefix(&stage, &p))
            return std::string("refused");
        const std::string upper = std::string(p).substr(1, 4);
        const std::string written = std::string(owner.OriginalTextAt(p)).substr(1, 4);
        const std::string& part = *owner.ApplyInputGroup("12x");
        CRegex asUpper, asWritten;
        m.CompileRegex(&stage, &asUpper, upper, false);
        m.CompileRegex(&stage, &asWritten, written, false);
        return upper + " " + written + " " + part + " " +
               std::to_string(asUpper.Match(part)) + std::to_string(asWritten.Match(part));
    });
    ASSERT_TRUE(call.finished) << call.console;
    EXPECT_EQ("\\D+X \\d+x 12X 01", call.result);
}

TEST(InputGroup, OriginalTextOnlyWhereItDiffers)
{
    auto call = CallOnStage("ZONE(1-3) /abc/", [](CStageManager& m, CProcess& stage, CStage& owner) {
        const char* p = owner.GetArguments();
        m.ParseGroupPrefix(&stage, &p);
        const char* elsewhere = "other";
        // Without CASEI nothing was upper-cased: the same text is the original.
        return std::to_string(owner.OriginalTextAt(p) == p) + std::to_string(owner.OriginalTextAt(elsewhere) == elsewhere);
    });
    ASSERT_TRUE(call.finished) << call.console;
    EXPECT_EQ("11", call.result);
}

TEST(InputGroup, ActivatedWithoutAGroupSeesTheWholeRecord)
{
    CStageManager m;
    m.AddPipeline(new CStageManager::SPipeline);
    m.AddStage(0, 0, "locate", false, "");
    CStage* stage = m.GetStage(0, 0);
    stage->SetInputGroupActive(true);
    EXPECT_EQ("whole Record", *stage->ApplyInputGroup("whole Record"));
    EXPECT_FALSE(stage->IsCaseInsensitive());
    stage->SetInputGroupActive(false);
    EXPECT_FALSE(stage->IsInputGroupActive());
}

}  // namespace
