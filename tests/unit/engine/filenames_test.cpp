// File-name operands in their POSIX form, the program-file check, the
// balanced-quotes check, regular expressions by the pipeline's grammar, and
// wildcard matching.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "tests/unit/tempfolder.h"
#include "engine/stagemanager.h"
#include "port/thread.h"
#include "tests/unit/engine/operandcall.h"

namespace {

using ductest::CallOnStage;
using ductest::StageLine;

struct NameCase {
    const char* name;
    const char* text;
    bool ok;
    const char* out;     // the name as read, when ok
    const char* rest;    // the text left at the caller's position
    const char* message; // after the header, or "" for none
};

const NameCase kNameCases[] = {
    {"PlainThenRest", "data.txt rest", true, "data.txt", "rest", ""},
    {"PlainAtEnd", "data.txt", true, "data.txt", "", ""},
    {"QuotedWithBlank", "\"my file.txt\"   rest", true, "my file.txt", "rest", ""},
    {"QuotedKeepsBlanksBeforeTheQuote", "\"  a b  \" x", true, "a b  ", "x", ""},
    {"TabDoesNotEnd", "a\tb rest", true, "a\tb", "rest", ""},
    {"Absolute", "/data/in.txt", true, "/data/in.txt", "", ""},
    {"BeginsWithDigitMayHoldFolders", "1dir/file.txt", true, "1dir/file.txt", "", ""},
    {"BackslashIsOrdinaryInside", "my\\file", true, "my\\file", "", ""},
    {"QuotedUnclosed", "\"my file.txt", false, "", "", "2015IE: Missing argument: '\"' expected."},
    {"Empty", "", false, "", "", "2005IE: Invalid argument: '', valid filename expected."},
    {"EmptyQuoted", "\"\" rest", false, "", "\" rest", "2005IE: Invalid argument: '\"\" rest', valid filename expected."},
    {"LeadingPoint", ".profile", false, "", "", "2005IE: Invalid argument: '.profile', valid filename expected."},
    {"TrailingPoint", "name.", false, "", "", "2005IE: Invalid argument: 'name.', valid filename expected."},
    {"TrailingSlash", "/data/", false, "", "", "2005IE: Invalid argument: '/data/', valid filename expected."},
    {"BareRoot", "/", false, "", "", "2005IE: Invalid argument: '/', valid filename expected."},
    {"LeadingBackslash", "\\x", false, "", "", "2005IE: Invalid argument: '\\x', valid filename"},
    {"TrailingBackslash", "dir\\", false, "", "", "2005IE: Invalid argument: 'dir\\', valid filename"},
    {"LeadingColon", ":x", false, "", "", "2005IE: Invalid argument: ':x', valid filename"},
    {"Pipe", "a|b", false, "", "", "2005IE: Invalid argument: 'a|b', valid filename expected."},
    {"Semicolon", "/a;b", false, "", "", "2005IE: Invalid argument: '/a;b', valid filename"},
    {"Angle", "1<b", false, "", "", "2005IE: Invalid argument: '1<b', valid filename"},
    {"RelativeWithFolder", "sub/file.txt", false, "", "", "2005IE: Invalid argument: 'sub/file.txt', valid filename"},
    {"RelativeWithColon", "D:file.txt", false, "", "", "2005IE: Invalid argument: 'D:file.txt', valid filename"},
    {"DrivePath", "D:/data/in.txt", false, "", "", "2005IE: Invalid argument: 'D:/data/in.txt', valid filename"},
    {"QuotedCheckedTrimmed", "\"name. \" x", false, "", "\" x", "2005IE: Invalid argument: 'name. ', valid filename"},
};

void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << c.text;
}

class FilenameTable : public ::testing::TestWithParam<NameCase> {};

TEST_P(FilenameTable, ReadAndChecked)
{
    const NameCase& c = GetParam();
    const std::string text = c.text;
    auto call = CallOnStage("", [&](CStageManager& m, CProcess& stage, CStage&) {
        const char* cursor = text.c_str();
        std::string out = "stale";
        bool ok = m.GetFilename(&stage, &cursor, &out, false);
        return std::string(ok ? "1" : "0") + "\n" + out + "\n" + cursor;
    });
    ASSERT_TRUE(call.finished) << call.console;
    std::string expected = std::string(c.ok ? "1" : "0") + "\n" + (c.ok ? c.out : "stale") + "\n" + c.rest;
    EXPECT_EQ(expected, call.result);
    if (*c.message == '\0') {
        EXPECT_EQ("", call.console);
    } else {
        EXPECT_NE(std::string::npos, call.console.find(StageLine(c.message))) << call.console;
        EXPECT_EQ(static_cast<unsigned>(std::stoi(c.message)), call.rc);
    }
}

INSTANTIATE_TEST_SUITE_P(Filenames, FilenameTable, ::testing::ValuesIn(kNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A folder of its own for the program files; the manager takes it as its
// current directory.
class ProgramFile : public port_test::DiskFolder {
protected:
    void Make(const std::string& name) { std::ofstream(dir_ + "/" + name) << "say 'hi'\n"; }
    // Checks each name in turn; one 0/1 per name.
    ductest::StageCall Check(const std::vector<std::string>& names)
    {
        ductest::StageSetup setup;
        setup.directory = dir_;
        return CallOnStage(setup, [&](CStageManager& m, CProcess& stage, CStage&) {
            std::string result;
            for (const std::string& name : names)
                result += m.CheckRexxProgramFile(&stage, name) ? '1' : '0';
            return result;
        });
    }
};

TEST_F(ProgramFile, CompletedToTheCurrentDirectoryWithTheExtension)
{
    Make("prog.rex");
    Make("UPPER.REX");
    Make("mixed.Rex");
    auto call = Check({"prog", "UPPER.REX", "mixed.Rex", dir_ + "/prog", "prog.rex"});
    ASSERT_TRUE(call.finished) << call.console;
    EXPECT_EQ("11111", call.result);
    EXPECT_EQ("", call.console);
}

TEST_F(ProgramFile, MissingFileNamesThePathAndTheSystemError)
{
    Make("UPPER.REX");
    // Without regard to case for the extension only: upper.rex is another file.
    auto call = Check({"missing", "upper"});
    ASSERT_TRUE(call.finished) << call.console;
    EXPECT_EQ("00", call.result);
    EXPECT_NE(std::string::npos,
              call.console.find(StageLine("2002IE: Input file: '" + dir_ +
                                          "/missing.rex' failed to open, Rc: 2,\n                    Reason: No such "
                                          "file or directory")))
        << call.console;
    EXPECT_NE(std::string::npos, call.console.find("'" + dir_ + "/upper.rex' failed to open")) << call.console;
    EXPECT_EQ(2002u, call.rc);
}

TEST_F(ProgramFile, FolderAndFileLockedForWritingRefused)
{
    ASSERT_EQ(0, mkdir((dir_ + "/folder.rex").c_str(), 0700));
    Make("busy.rex");
    // A writer that denies others everything, as a deny-read-write open does.
    int fd = open((dir_ + "/busy.rex").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(0, flock(fd, LOCK_EX | LOCK_NB));
    auto call = Check({"folder", "busy"});
    close(fd);
    ASSERT_TRUE(call.finished) << call.console;
    EXPECT_EQ("00", call.result);
    EXPECT_NE(std::string::npos, call.console.find("folder.rex' failed to open, Rc: 21,")) << call.console;
    EXPECT_NE(std::string::npos, call.console.find("busy.rex' failed to open, Rc: 11,")) << call.console;
    // Once the writer is gone the program opens.
    EXPECT_EQ("1", Check({"busy"}).result);
}

TEST_F(ProgramFile, FilenameWithTheCheckFlag)
{
    Make("prog.rex");
    ductest::StageSetup setup;
    setup.directory = dir_;
    auto call = CallOnStage(setup, [](CStageManager& m, CProcess& stage, CStage&) {
        const char* text = "\"prog \" arg";
        const char* cursor = text;
        std::string out;
        bool found = m.GetFilename(&stage, &cursor, &out, true);
        const char* other = "nothere arg";
        bool missing = m.GetFilename(&stage, &other, nullptr, true);
        return std::to_string(found) + std::to_string(missing) + "|" + out + "|" + cursor + "|" + other;
    });
    ASSERT_TRUE(call.finished) << call.console;
    // The name as read keeps its blank; the program is looked up trimmed.
    EXPECT_EQ("10|prog |arg|arg", call.result);
    EXPECT_NE(std::string::npos, call.console.find("nothere.rex' failed to open")) << call.console;
}

TEST(CheckQuotes, BalancedQuotesAndThePositionAtTheEnd)
{
    const struct {
        const char* text;
        bool ok;
    } cases[] = {{"a \"b\" c", true}, {"\"\"", true}, {"no quotes", true}, {"", true},
                 {"\"", false},       {"\"a\"b\"", false}};
    for (const auto& c : cases) {
        const std::string text = c.text;
        auto call = CallOnStage("", [&](CStageManager& m, CProcess& stage, CStage&) {
            const char* cursor = text.c_str();
            bool ok = m.CheckQuotes(&stage, &cursor);
            return std::to_string(ok) + std::to_string(cursor - text.c_str());
        });
        ASSERT_TRUE(call.finished) << call.console;
        EXPECT_EQ(std::to_string(c.ok) + std::to_string(text.size()), call.result) << text;
        if (c.ok) {
            EXPECT_EQ("", call.console) << text;
        } else {
            EXPECT_NE(std::string::npos, call.console.find(StageLine("2015IE: Missing argument: '\"' expected.")))
                << call.console;
        }
    }
}

// Compiles each probe with the grammar of the pipeline and matches its text
// whole: 1 or 0, E when it did not compile.
ductest::StageCall Probe(int grammar, const std::vector<std::pair<std::string, std::string>>& probes,
                         bool caseSensitive = true)
{
    ductest::StageSetup setup;
    setup.regex = grammar;
    return CallOnStage(setup, [&](CStageManager& m, CProcess& stage, CStage&) {
        std::string result;
        for (const auto& [expression, text] : probes) {
            CRegex re;
            if (!m.CompileRegex(&stage, &re, expression, caseSensitive))
                result += 'E';
            else
                result += static_cast<char>('0' + re.Match(text));
        }
        return result;
    });
}

TEST(CompileRegex, GrammarByThePipelinesIndex)
{
    // a+ against aa, \d against 5, a<newline>b against b, \t against a tab.
    const std::vector<std::pair<std::string, std::string>> probes = {
        {"a+", "aa"}, {"\\d", "5"}, {"a\nb", "b"}, {"\\t", "\t"}};
    const struct {
        int index;
        const char* name;
        const char* outcome;
    } grammars[] = {{0, "awk", "1E01"},      {1, "basic", "0E0E"}, {2, "ECMAScript", "1101"},
                    {3, "egrep", "1E1E"},    {4, "extended", "1E0E"}, {5, "grep", "0E1E"},
                    {6, "ECMAScript", "1101"}, {-1, "ECMAScript", "1101"}};
    for (const auto& g : grammars) {
        auto call = Probe(g.index, probes);
        ASSERT_TRUE(call.finished) << call.console;
        EXPECT_EQ(g.outcome, call.result) << g.index;
        if (std::string(g.outcome).find('E') == std::string::npos) {
            EXPECT_EQ("", call.console);
        } else {
            EXPECT_NE(std::string::npos, call.console.find(StageLine(std::string("2018IE: REGEX(") + g.name + "): ")))
                << call.console;
        }
    }
}

TEST(CompileRegex, ErrorNamesTheGrammarTheExpressionAndTheReason)
{
    auto call = Probe(2, {{"a(", ""}});
    ASSERT_TRUE(call.finished) << call.console;
    EXPECT_EQ("E", call.result);
    EXPECT_NE(std::string::npos,
              call.console.find(StageLine("2018IE: REGEX(ECMAScript): Error parsing expression: 'a(',\n"
                                          "                    Reason: The expression contains mismatched '(' and "
                                          "')' parentheses.")))
        << call.console;
    EXPECT_EQ(2018u, call.rc);
    const struct {
        const char* expression;
        const char* reason;
    } reasons[] = {
        {"a[", "mismatched '[' and ']' braces."},
        {"a{1", "mismatched '{' and '}' braces."},
        {"a{2,1}", "an invalid range in a {} expression."},
        {"a\\", "an invalid character escape sequence."},
        {"(a)\\2", "an invalid back reference."},
        {"[b-a]", "an invalid range specifier."},
        {"[[.xx.]]", "an invalid collating element name."},
    };
    for (const auto& r : reasons) {
        auto one = Probe(2, {{r.expression, ""}});
        EXPECT_NE(std::string::npos, one.console.find(std::string("'") + r.expression +
                                                      "',\n                    Reason: The expression contains " +
                                                      r.reason))
            << one.console;
    }
}

TEST(CompileRegex, CaseInsensitiveUnlessCaseSensitive)
{
    EXPECT_EQ("11", Probe(2, {{"abc", "ABC"}, {"[a-c]+", "aBc"}}, false).result);
    EXPECT_EQ("00", Probe(2, {{"abc", "ABC"}, {"[a-c]+", "aBc"}}, true).result);
}

TEST(MatchRegex, WholeOrAnywhereAndTheMatchingMessage)
{
    auto call = CallOnStage("", [](CStageManager& m, CProcess& stage, CStage&) {
        CRegex re;
        SRegexMatch found;
        m.CompileRegex(&stage, &re, "b+", true);
        std::string result = std::to_string(re.Match("abba")) + std::to_string(re.Search("abba", 0, &found)) +
                             std::to_string(re.Match("bb"));
        // The library's own matcher throws only where it runs out; the text
        // of that message is fixed here.
        m.ReportRegexError(&stage, std::regex_error(std::regex_constants::error_complexity), "b+", true);
        return result;
    });
    ASSERT_TRUE(call.finished) << call.console;
    EXPECT_EQ("011", call.result);
    EXPECT_NE(std::string::npos,
              call.console.find(StageLine("2018IE: REGEX(ECMAScript): Error matching expression: 'b+',\n"
                                          "                    Reason: The expression is too complex to process.")))
        << call.console;
}

TEST(MatchRegex, LongRecordOnAWorkersStack)
{
    // A back-reference leaves the expression to the backtracking matcher,
    // which recurses once per character: a record of the installed maximum
    // length with the alternation in two groups goes 83 MiB deep.
    auto call = CallOnStage("", [](CStageManager& m, CProcess& stage, CStage&) {
        CRegex re;
        m.CompileRegex(&stage, &re, "(a)(((a|b)))*\\1", true);
        if (re.IsLinear())
            return std::string("linear");
        const std::string record(65536, 'a');
        int matched = -2;
        port::Thread worker;
        if (worker.Start([&] { matched = re.Match(record); }) != 0)
            return std::string("no thread");
        worker.Join();
        return std::to_string(matched);
    });
    ASSERT_TRUE(call.finished) << call.console;
    EXPECT_EQ("1", call.result);
}

TEST(WildcardMatch, StarQuestionMarkAndCase)
{
    const struct {
        const char* pattern;
        const char* text;
        bool match;
    } cases[] = {
        {"*.txt", "a.txt", true},   {"*.txt", ".txt", true},    {"*.txt", "a.txt2", false},
        {"a?c", "abc", true},       {"a?c", "ac", false},       {"*", "", true},
        {"ab", "ab", true},         {"ab", "AB", false},        {"ab", "abc", false},
        {"abc", "ab", false},       {"", "", true},             {"", "a", false},
        {"a*b*c", "axxbyyc", true}, {"a*b*c", "axxbyy", false}, {"*a*", "bab", true},
        {"**", "x", true},          {"a**", "a", true},         {"*?", "", false},
        {"?*?", "ab", true},        {"*ab", "aab", true},       {"*aab", "aaab", true},
        {"s*x*y", "sxaxy", true},   {"*.*", "name", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.match, CStageManager::WildcardMatch(c.pattern, c.text)) << c.pattern << " / " << c.text;
}

}  // namespace
