// The specification parser: pipelines, options and their reach, stages,
// labels, escapes, the &NAME substitution, and the stream check of the run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "engine/stagemanager.h"
#include "port/text.h"
#include "tests/harness/pipe_runner.h"
#include "tests/unit/engine/detached.h"

// What the parse left in the manager, in one line per pipeline and one for
// the labels:
//   p<n>[,name]{sep=<c>,esc=<c or ->,rx=<n>[,T]}"<text>": TYPE(operands)[*] ...
//   labels: name=<p>.<s> (definition), name><p>.<s>/<side> (reference)
class CManagerTestAccess {
public:
    static std::string Dump(const CStageManager& m)
    {
        std::string s;
        for (const CStageManager::SPipeline& p : m.m_Pipelines) {
            s += port::Format("p%d", p.m_nNumber);
            if (!p.m_sName.empty())
                s += "," + p.m_sName;
            s += port::Format("{sep=%c,esc=%c,rx=%d%s}\"", p.m_cStageSep, p.m_cEscape ? p.m_cEscape : '-', p.m_nRegex,
                              p.m_bTrace ? ",T" : "");
            s += p.m_sText + "\":";
            for (const auto& stage : p.m_Stages)
                s += " " + stage->GetType() + "(" + stage->GetArgumentText() + ")" + (stage->IsTraced() ? "*" : "");
            s += "\n";
        }
        if (!m.m_Labels.empty()) {
            s += "labels:";
            for (const CStageManager::m_Label& l : m.m_Labels) {
                if (l.m_bReference)
                    s += port::Format(" %s>%d.%d/%d", l.m_sName.c_str(), l.m_nPipeline, l.m_nStage, l.m_nSide);
                else
                    s += port::Format(" %s=%d.%d", l.m_sName.c_str(), l.m_nPipeline, l.m_nStage);
            }
            s += "\n";
        }
        return s;
    }

    // The command-wide results of the options.
    static std::string Flags(const CStageManager& m)
    {
        return port::Format("pri=%d stall=%d monitor=%d/%d/%d trace=%d/%d", m.m_nPriority, m.IsStallCheckOn() ? 1 : 0,
                            m.m_bMonitorValue ? 1 : 0, m.m_bMonitorGiven ? 1 : 0, m.m_bMonitorOptionSeen ? 1 : 0,
                            m.IsTraceOn() ? 1 : 0, m.IsTraceRequested() ? 1 : 0);
    }

    static const std::vector<std::string>& Sources(const CStageManager& m) { return m.m_SpecSources; }
    static int Definition(const CStageManager& m, size_t label) { return m.m_Labels.at(label).m_nDefinition; }
};

namespace {

namespace fs = std::filesystem;

// An install root with a few empty plug-in files (discovery only looks for
// them) and a settings file naming it: separator |, Regex 3, Monitor 1.
class Root {
public:
    Root()
    {
        char pattern[] = "/tmp/ductora-parse-XXXXXX";
        dir_ = mkdtemp(pattern);
        const std::string builtin = dir_ + "/root/LoadLib/Builtin/Debug/";
        fs::create_directories(builtin);
        fs::create_directories(dir_ + "/root/LoadLib/User/Debug");
        for (const char* name : {"locate", "hole", "literal", "console", "diskread", "change"})
            std::ofstream(builtin + name + ".so");
        registry_ = dir_ + "/ductora.reg";
        std::ofstream(registry_) << ductest::DefaultRegistry(dir_ + "/root");
        chmod(registry_.c_str(), 0644);
    }
    ~Root() { fs::remove_all(dir_); }
    const std::string& Dir() const { return dir_; }
    const std::string& Registry() const { return registry_; }

private:
    std::string dir_;
    std::string registry_;
};

const Root& TheRoot()
{
    static Root root;
    return root;
}

struct Parsed {
    bool ok = false;
    unsigned rc = 0;
    std::string dump;
    std::string flags;
    std::string console;
};

// Reads the settings, finds the plug-ins and parses the text, in a child
// without a terminal; `before` runs first (a change of directory, say).
Parsed Parse(const std::string& spec, const std::function<void()>& before = nullptr, bool parentTrace = false)
{
    const Root& root = TheRoot();
    auto run = ductest::RunDetached([&] {
        setenv("DUCTORA_REGISTRY", root.Registry().c_str(), 1);
        if (before)
            before();
        CStageManager m;
        if (!m.ReadSettings() || !m.DiscoverStages())
            return 99;
        m.LoadOptionKeywords();
        if (parentTrace) {
            // As the command does when the parent process asks for tracing.
            m.SetTrace(true);
            m.SetTraceRequested(true);
        }
        bool ok = m.ParseSpecification(spec);
        std::printf("%d %u\n%s\n%s", ok ? 1 : 0, m.GetReturnCode(), CManagerTestAccess::Flags(m).c_str(),
                    CManagerTestAccess::Dump(m).c_str());
        return 0;
    });
    Parsed p;
    p.console = run.err;
    if (run.status != 0)
        return p;
    std::string& s = run.out;
    size_t one = s.find('\n');
    size_t two = s.find('\n', one + 1);
    p.ok = s[0] == '1';
    p.rc = static_cast<unsigned>(std::stoul(s.substr(2, one - 2)));
    p.flags = s.substr(one + 1, two - one - 1);
    p.dump = s.substr(two + 1);
    return p;
}

struct Accepted {
    const char* name;
    const char* spec;
    const char* dump;
};

const Accepted kAccepted[] = {
    {"TwoStages", "literal a | hole", "p0{sep=|,esc=-,rx=2}\"literal a | hole\": LITERAL(a) HOLE()\n"},
    {"WhiteSpaceAround", " \t hole\n|\tlocate  /x/  \n", "p0{sep=|,esc=-,rx=2}\"hole\n|\tlocate  /x/\": HOLE() LOCATE(/x/)\n"},
    {"SeparatorAndEndCharacter", "(SEP ! END ?) lit a ! loc b ? hole",
     "p0{sep=!,esc=-,rx=2}\" lit a ! loc b \": LIT(a) LOC(b)\np1{sep=!,esc=-,rx=2}\"hole\": HOLE()\n"},
    {"OldSeparatorIsText", "(sep !) literal a | b", "p0{sep=!,esc=-,rx=2}\" literal a | b\": LITERAL(a | b)\n"},
    {"SeparatorInForceAccepted", "(sep |) hole", "p0{sep=|,esc=-,rx=2}\" hole\": HOLE()\n"},
    {"LabelCharacterAsEscape", "(ESC :) hole", "p0{sep=|,esc=:,rx=2}\" hole\": HOLE()\n"},
    {"ShortForms", "(END ? ESC ^ NAM n REG 2 SEP !) hole", "p0,n{sep=!,esc=^,rx=1}\" hole\": HOLE()\n"},
    {"RegexLeadingDigits", "(END ? REG 1) hole ? (REG 4z) hole ? hole",
     "p0{sep=|,esc=-,rx=0}\" hole \": HOLE()\np1{sep=|,esc=-,rx=3}\" hole \": HOLE()\n"
     "p2{sep=|,esc=-,rx=3}\"hole\": HOLE()\n"},
    {"SeparatorReachesLaterPipelines", "(END ?) hole ? (SEP !) hole ! hole ? hole ! hole",
     "p0{sep=|,esc=-,rx=2}\" hole \": HOLE()\np1{sep=!,esc=-,rx=2}\" hole ! hole \": HOLE() HOLE()\n"
     "p2{sep=!,esc=-,rx=2}\"hole ! hole\": HOLE() HOLE()\n"},
    {"EndCharacterReplaced", "(END ?) hole ? (END ;) literal ? x ; hole",
     "p0{sep=|,esc=-,rx=2}\" hole \": HOLE()\np1{sep=|,esc=-,rx=2}\" literal ? x \": LITERAL(? x)\n"
     "p2{sep=|,esc=-,rx=2}\"hole\": HOLE()\n"},
    {"EndCharacterGivenAgain", "(END ?) hole ? (END ?) hole",
     "p0{sep=|,esc=-,rx=2}\" hole \": HOLE()\np1{sep=|,esc=-,rx=2}\" hole\": HOLE()\n"},
    {"NamePerPipeline", "(END ? NAME first) hole ? hole ? (NAM third) hole",
     "p0,first{sep=|,esc=-,rx=2}\" hole \": HOLE()\np1{sep=|,esc=-,rx=2}\"hole \": HOLE()\n"
     "p2,third{sep=|,esc=-,rx=2}\" hole\": HOLE()\n"},
    {"NoSpaceAfterEndCharacter", "(END ?) hole ?hole",
     "p0{sep=|,esc=-,rx=2}\" hole \": HOLE()\np1{sep=|,esc=-,rx=2}\"hole\": HOLE()\n"},
    {"EscapedEndCharacter", "(ESC \\ END ?) literal a\\?b ? hole",
     "p0{sep=|,esc=\\,rx=2}\" literal a\\?b \": LITERAL(a?b)\np1{sep=|,esc=\\,rx=2}\"hole\": HOLE()\n"},
    {"EscapedEscapeThenEndCharacter", "(ESC \\ END ?) literal a\\\\? hole",
     "p0{sep=|,esc=\\,rx=2}\" literal a\\\\\": LITERAL(a\\)\np1{sep=|,esc=\\,rx=2}\"hole\": HOLE()\n"},
    {"EscapedSeparator", "(ESC \\) change /a\\|b/c/ | hole",
     "p0{sep=|,esc=\\,rx=2}\" change /a\\|b/c/ | hole\": CHANGE(/a|b/c/) HOLE()\n"},
    {"EscapeAtTheEndDropped", "(ESC \\) literal a\\", "p0{sep=|,esc=\\,rx=2}\" literal a\\\": LITERAL(a)\n"},
    {"TracePrefixOneStage", "hole | trace locate /x/ | hole",
     "p0{sep=|,esc=-,rx=2}\"hole | trace locate /x/ | hole\": HOLE() LOCATE(/x/)* HOLE()\n"},
    {"TraceOptionFromThenOn", "(END ?) hole ? (TRACE ON) hole | hole ? hole",
     "p0{sep=|,esc=-,rx=2}\" hole \": HOLE()\np1{sep=|,esc=-,rx=2,T}\" hole | hole \": HOLE()* HOLE()*\n"
     "p2{sep=|,esc=-,rx=2}\"hole\": HOLE()*\n"},
    {"LabelInTheMiddle", "(END ?) literal a | x: locate /y/ | hole ? literal b | x: | console",
     "p0{sep=|,esc=-,rx=2}\" literal a | x: locate /y/ | hole \": LITERAL(a) LOCATE(/y/) HOLE()\n"
     "p1{sep=|,esc=-,rx=2}\"literal b | x: | console\": LITERAL(b) CONSOLE()\nlabels: x=0.1 x>1.0/1 x>1.1/0\n"},
    {"LabelAtTheStart", "(END ?) x: hole ? x: | console",
     "p0{sep=|,esc=-,rx=2}\" x: hole \": HOLE()\np1{sep=|,esc=-,rx=2}\"x: | console\": CONSOLE()\n"
     "labels: x=0.0 x>1.0/0\n"},
    {"LabelAtTheEnd", "(END ?) x: hole ? literal b | x:",
     "p0{sep=|,esc=-,rx=2}\" x: hole \": HOLE()\np1{sep=|,esc=-,rx=2}\"literal b | x:\": LITERAL(b)\n"
     "labels: x=0.0 x>1.0/1 x>1.1/0\n"},
    {"LabelThenTrace", "x: trace hole", "p0{sep=|,esc=-,rx=2}\"x: trace hole\": HOLE()*\nlabels: x=0.0\n"},
    {"LabelsKeepTheirCase", "(END ?) a: hole ? A: hole",
     "p0{sep=|,esc=-,rx=2}\" a: hole \": HOLE()\np1{sep=|,esc=-,rx=2}\"A: hole\": HOLE()\nlabels: a=0.0 A=1.0\n"},
    {"TwoPipelinesEachStartingWithAReference", "(END ?) x: hole ? x: | hole ? x: | console",
     "p0{sep=|,esc=-,rx=2}\" x: hole \": HOLE()\np1{sep=|,esc=-,rx=2}\"x: | hole \": HOLE()\n"
     "p2{sep=|,esc=-,rx=2}\"x: | console\": CONSOLE()\nlabels: x=0.0 x>1.0/0 x>2.0/0\n"},
    {"SynonymKeptAsWritten", "< file | cons", "p0{sep=|,esc=-,rx=2}\"< file | cons\": <(file) CONS()\n"},
};

class AcceptedTable : public ::testing::TestWithParam<Accepted> {};

TEST_P(AcceptedTable, PipelinesStagesAndLabels)
{
    const Accepted& c = GetParam();
    Parsed p = Parse(c.spec);
    EXPECT_TRUE(p.ok) << p.console;
    EXPECT_EQ(0u, p.rc);
    EXPECT_EQ(c.dump, p.dump);
    EXPECT_EQ("", p.console);
}

INSTANTIATE_TEST_SUITE_P(Parse, AcceptedTable, ::testing::ValuesIn(kAccepted),
                         [](const auto& info) { return std::string(info.param.name); });

struct Refused {
    const char* name;
    const char* spec;
    int number;
    const char* text;  // the message text after "PIPE: Error nnnn: "
};

const Refused kRefused[] = {
    {"Empty", "", 1006, "Pipe(0),Stage(0), Null stage found, command expected."},
    {"Blanks", " \t ", 1006, "Pipe(0),Stage(0), Null stage found, command expected."},
    {"EmptyStageInside", "hole | | hole", 1006, "Pipe(0),Stage(1), Null stage found, command expected."},
    {"TrailingSeparator", "hole | hole |", 1006, "Pipe(0),Stage(2), Null stage found, command expected."},
    {"LeadingSeparator", "| hole", 1006, "Pipe(0),Stage(0), Null stage found, command expected."},
    {"TrailingEndCharacter", "(END ?) hole | hole ?   ", 1006, "Pipe(1),Stage(0), Null stage found, command expected."},
    {"TrailingEndCharacterAfterName", "(NAME n END ?) hole ?", 1006,
     "Pipe(1),Stage(0), Null stage found, command expected."},
    {"OptionsOnly", "(END ?)", 1006, "Pipe(0),Stage(0), Null stage found, command expected."},
    {"OptionsOnlyNamed", "(NAME q)", 1006, "Pipe(0, q),Stage(0), Null stage found, command expected."},
    {"BlankPipelineText", "(END ?)  ? hole", 1006, "Pipe(0),Stage(0), Null stage found, command expected."},
    {"TraceWithoutStage", "hole | trace", 1006, "Pipe(0),Stage(1), Null stage found, command expected."},
    {"UnknownStage", "bogus x", 1007, "Pipe(0),Stage(0): Bad command: 'bogus'."},
    {"UnknownStageNamedPipeline", "(NAME nm) hole | Bogus", 1007, "Pipe(0,nm),Stage(1): Bad command: 'Bogus'."},
    {"ColonInside", "hole | a:b", 1007, "Pipe(0),Stage(1): Bad command: 'a:b'."},
    {"ColonAlone", "hole | :", 1007, "Pipe(0),Stage(1): Bad command: ':'."},
    {"UnclosedOptions", "(END ? hole", 1008, "Pipe(0): missing argument: ')', expected."},
    {"EmptyOptionList", "( \t) hole", 1009, "Pipe(0): Invalid argument: ')', option keyword expected."},
    {"UnknownKeyword", "(END ? bogus 1) hole", 1010, "Pipe(0): Unknown option keyword: 'BOGUS'."},
    {"UnknownKeywordAfterName", "(NAME nm wrong) hole", 1010, "Pipe(0, nm): Unknown option keyword: 'WRONG'."},
    {"TwiceInOneList", "(end ? End !) hole", 1012, "Pipe(0): Option: 'ENDCHAR' already defined."},
    {"NameTwice", "(NAME first NAM again) hole", 1012, "Pipe(0, first): Option: 'NAME' already defined."},
    {"TraceOncePerCommand", "(END ? TRACE ON) hole ? (TRACE OFF) hole", 1012, "Pipe(1): Option: 'TRACE' already defined."},
    {"PriorityOncePerCommand", "(END ? PRI 2) hole ? (PRI 3) hole", 1012, "Pipe(1): Option: 'PRIORITY' already defined."},
    {"MonitorOncePerCommand", "(END ? MON ON) hole ? (MONITOR OFF) hole", 1012,
     "Pipe(1): Option: 'MONITOR' already defined."},
    {"EndCharacterLabel", "(END :) hole", 1013,
     "Pipe(0): Invalid ENDCHAR: ':', the characters: '<>()*:|', are reserved or already assigned."},
    {"EndCharacterIsEscape", "(ESC ! END !) hole", 1013,
     "Pipe(0): Invalid ENDCHAR: '!', the characters: '<>()*:|!', are reserved or already assigned."},
    {"SeparatorIsEndInForce", "(END ?) hole ? (SEP ?) hole", 1013,
     "Pipe(1): Invalid STAGESEP: '?', the characters: '<>()*:?', are reserved or already assigned."},
    {"EndIsEscapeInForce", "(END ? ESC ^) hole ? (END ^) hole", 1013,
     "Pipe(1): Invalid ENDCHAR: '^', the characters: '<>()*:|^', are reserved or already assigned."},
    {"EscapeIsSeparatorInForce", "(END ? SEP !) hole ? (ESC !) hole", 1013,
     "Pipe(1): Invalid ESCAPE: '!', the characters: '<>()*!?', are reserved or already assigned."},
    {"EscapeReserved", "(ESC <) hole", 1013,
     "Pipe(0): Invalid ESCAPE: '<', the characters: '<>()*|', are reserved or already assigned."},
    {"NameWithSeparator", "(NAME a|b) hole", 1013,
     "Pipe(0): Invalid NAME: 'a|b', the characters: '()|', are reserved or already assigned."},
    {"NameWithEndCharacter", "(END ? NAME a?b) hole", 1013,
     "Pipe(0): Invalid NAME: 'a?b', the characters: '()|?', are reserved or already assigned."},
    {"MissingValue", "(END) hole", 1014, "Pipe(0): Missing ENDCHAR assignment, single character expected."},
    {"MissingMonitorValue", "(NAME x MON) hole", 1014, "Pipe(0, x): Missing MONITOR assignment, a value of ON or OFF expected."},
    {"TwoCharacters", "(END ab) hole", 1015, "Pipe(0): Invalid ENDCHAR option: 'ab', single character expected."},
    {"PriorityTooHigh", "(PRI 7) hole", 1015,
     "Pipe(0): Invalid PRIORITY option: '7', integer Priority in the range: 1 to 6 expected."},
    {"PriorityTwoDigits", "(PRI 12) hole", 1015, "Pipe(0): Invalid PRIORITY option: '12',"},
    {"PriorityLetter", "(PRI x) hole", 1015, "Pipe(0): Invalid PRIORITY option: 'x',"},
    {"PriorityZero", "(PRI 0) hole", 1015, "Pipe(0): Invalid PRIORITY option: '0',"},
    {"RegexTooHigh", "(REG 6) hole", 1015,
     "Pipe(0): Invalid REGEX option: '6', integer Regex flavour in the range: 1 to 5 expected."},
    {"RegexNegative", "(REG -3) hole", 1015, "Pipe(0): Invalid REGEX option: '-3',"},
    {"RegexPlus", "(REG +3) hole", 1015, "Pipe(0): Invalid REGEX option: '+3',"},
    {"RegexZero", "(REG 0) hole", 1015, "Pipe(0): Invalid REGEX option: '0',"},
    {"RegexHuge", "(REG 99999999999999999999) hole", 1015, "Pipe(0): Invalid REGEX option: '99999999999999999999',"},
    {"MonitorValue", "(MON maybe) hole", 1015, "Pipe(0): Invalid MONITOR option: 'maybe', a value of ON or OFF expected."},
    {"TraceValue", "(TRC yes) hole", 1015, "Pipe(0): Invalid TRACE option: 'yes', a value of ON or OFF expected."},
    {"ReferenceBeforeDefinition", "x: | hole", 1021, "Pipe(0),Stage(0): Label: 'x', undefined."},
    {"DefinedTwice", "(END ?) x: hole ? x: locate /z/", 1023,
     "Pipe(1),Stage(0): Label: 'x', already defined by: Pipe(0),Stage(0)."},
    {"DefinedTwiceNamed", "(END ? NAME a) hole | x: hole ? hole | x: locate /z/", 1023,
     "Pipe(1),Stage(1): Label: 'x', already defined by: Pipe(0,a),Stage(1)."},
    {"TwoReferencesInARow", "(END ?) x: hole | y: hole ? hole | x: | y: | hole", 1022,
     "Pipe(1),Stage(2): At label: 'y', command expected."},
    {"TwoReferencesAtTheStart", "(END ?) x: hole | y: hole ? x: | y: | hole", 1022,
     "Pipe(1),Stage(1): At label: 'y', command expected."},
};

class RefusedTable : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedTable, MessageAndReturnCode)
{
    const Refused& c = GetParam();
    Parsed p = Parse(c.spec);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(static_cast<unsigned>(c.number), p.rc);
    const std::string line = port::Format("PIPE: Error %.4d: ", c.number) + c.text;
    EXPECT_NE(std::string::npos, p.console.find(line)) << p.console;
    // The parse stops at its first error: one message.
    size_t first = p.console.find("PIPE: Error");
    EXPECT_EQ(std::string::npos, p.console.find("PIPE: Error", first + 1)) << p.console;
}

INSTANTIATE_TEST_SUITE_P(Parse, RefusedTable, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ParseOptions, CommandWideResults)
{
    // The registry turns stall checking on; the option turns it off.
    EXPECT_EQ("pri=0 stall=1 monitor=0/0/0 trace=0/0", Parse("hole").flags);
    EXPECT_EQ("pri=0 stall=0 monitor=0/1/1 trace=0/0", Parse("(MONITOR OFF) hole").flags);
    EXPECT_EQ("pri=0 stall=1 monitor=1/1/1 trace=0/0", Parse("(mon on) hole").flags);
    EXPECT_EQ("pri=3 stall=1 monitor=0/0/0 trace=0/0", Parse("(END ?) hole ? (PRI 3) hole").flags);
    EXPECT_EQ("pri=0 stall=1 monitor=0/0/0 trace=1/1", Parse("(TRACE ON) hole").flags);
    EXPECT_EQ("pri=0 stall=1 monitor=0/0/0 trace=1/0", Parse("trace hole").flags);
    // The parent's request traces every stage; TRACE OFF switches it off.
    Parsed inherited = Parse("hole | hole", nullptr, true);
    EXPECT_EQ("p0{sep=|,esc=-,rx=2}\"hole | hole\": HOLE()* HOLE()*\n", inherited.dump);
    Parsed off = Parse("(TRC off) hole | hole", nullptr, true);
    EXPECT_EQ("pri=0 stall=1 monitor=0/0/0 trace=0/0", off.flags);
    EXPECT_EQ("p0{sep=|,esc=-,rx=2,T}\" hole | hole\": HOLE() HOLE()\n", off.dump);
}

TEST(ParseSpecification, SubstitutionIsLiteralText)
{
    // A current directory full of the characters that split a specification.
    const std::string cwd = TheRoot().Dir() + "/a| sh)ell?\\(x";
    fs::create_directories(cwd);
    auto enter = [cwd] {
        if (chdir(cwd.c_str()) != 0)
            std::abort();
    };
    Parsed one = Parse("literal &CWD", enter);
    EXPECT_TRUE(one.ok) << one.console;
    EXPECT_EQ("p0{sep=|,esc=-,rx=2}\"literal " + cwd + "\": LITERAL(" + cwd + ")\n", one.dump);

    Parsed two = Parse("(END ? ESC \\) literal &cwd | locate /&Cwd/ ? hole", enter);
    EXPECT_TRUE(two.ok) << two.console;
    EXPECT_EQ("p0{sep=|,esc=\\,rx=2}\" literal " + cwd + " | locate /" + cwd + "/ \": LITERAL(" + cwd + ") LOCATE(/" +
                  cwd + "/)\np1{sep=|,esc=\\,rx=2}\"hole\": HOLE()\n",
              two.dump);

    // An inserted ")" does not close the option list, so the name holds it.
    Parsed name = Parse("(NAME x&CWD) hole", enter);
    EXPECT_EQ(1013u, name.rc);
    EXPECT_NE(std::string::npos, name.console.find("Invalid NAME: 'x" + TheRoot().Dir() + "/a|',")) << name.console;

    // An inserted "(" opens no option list.
    Parsed open = Parse("&SYSDRIVE", [] { setenv("Homedrive", "(", 1); });
    EXPECT_EQ(1007u, open.rc);
    EXPECT_NE(std::string::npos, open.console.find("Bad command: '('")) << open.console;
}

TEST(ParseSpecification, SubstitutionOrderAndSources)
{
    // &CWD is replaced once although the value holds &CWD; the DATE that the
    // directory brings in is searched by the later variable.
    const std::string cwd = TheRoot().Dir() + "/&CWD&DATE&date";
    const std::string registry = TheRoot().Registry();
    fs::create_directories(cwd);
    auto run = ductest::RunDetached([&] {
        setenv("DUCTORA_REGISTRY", registry.c_str(), 1);
        if (chdir(cwd.c_str()) != 0)
            return 98;
        CStageManager m;
        if (!m.ReadSettings() || !m.DiscoverStages())
            return 99;
        m.LoadOptionKeywords();
        std::string date;
        for (const auto& macro : m.GetMacros())
            if (macro.m_sName == "DATE")
                date = macro.m_sValue;
        if (!m.ParseSpecification("  literal &Cwd &DATEX  "))
            return 97;
        std::printf("%s\n%s", date.c_str(), CManagerTestAccess::Sources(m).at(0).c_str());
        return 0;
    });
    ASSERT_EQ(0, run.status) << run.err;
    const std::string date = run.out.substr(0, run.out.find('\n'));
    const std::string source = run.out.substr(run.out.find('\n') + 1);
    ASSERT_EQ(10u, date.size());
    EXPECT_EQ("literal " + TheRoot().Dir() + "/&CWD" + date + "&date " + date + "X", source);
}

TEST(ParseStages, ReferencesPointAtTheirDefinition)
{
    // The root is made here, not in the child, which would never remove it.
    const std::string registry = TheRoot().Registry();
    auto good = ductest::RunDetached([&] {
        setenv("DUCTORA_REGISTRY", registry.c_str(), 1);
        CStageManager m;
        if (!m.ReadSettings() || !m.DiscoverStages())
            return 99;
        m.LoadOptionKeywords();
        if (!m.ParseSpecification("(END ?) a: hole | b: hole ? literal x | b: | console ? a: | hole"))
            return 97;
        // a=0.0 b=0.1 b>1.0/1 b>1.1/0 a>2.0/0
        std::printf("%d %d %d %d %d %d %d %d", m.FindLabelDefinition("b"), m.FindLabelDefinition("B"),
                    m.NextLabelReference(1, 0, 0), m.NextLabelReference(1, 1, 0), m.NextLabelReference(1, 1, 4),
                    m.NextLabelReference(2, 0, 0), CManagerTestAccess::Definition(m, 3),
                    CManagerTestAccess::Definition(m, 4));
        return 0;
    });
    ASSERT_EQ(0, good.status) << good.err;
    EXPECT_EQ("1 -1 2 3 -1 4 1 0", good.out);
}

TEST(ParseStages, IsLabel)
{
    CStageManager m;
    EXPECT_TRUE(m.IsLabel(0, "a:"));
    EXPECT_TRUE(m.IsLabel(0, "long_name:"));
    EXPECT_FALSE(m.IsLabel(0, ":"));
    EXPECT_FALSE(m.IsLabel(0, "a:b"));
    EXPECT_FALSE(m.IsLabel(0, "a::"));
    EXPECT_FALSE(m.IsLabel(0, "abc"));
}

// The stream check: a stage (pipeline 0, stage 1, LOCATE) with streams wired
// by `wire`; returns the check's result and the console.
ductest::Detached Validate(const std::function<void(CStage&)>& wire)
{
    return ductest::RunDetached([&] {
        CStageManager m;
        m.AddPipeline(new CStageManager::SPipeline);
        m.AddStage(0, 0, "hole", false, "");
        m.AddStage(0, 0, "locate", false, "/x/");
        wire(*m.GetStage(0, 1));
        bool ok = m.ValidateStreams(0, 1);
        std::printf("%d %u", ok ? 1 : 0, m.GetReturnCode());
        return 0;
    });
}

TEST(ValidateStreams, RequiredStreams)
{
    auto ok = Validate([](CStage& s) {
        s.SetRequiredInputStreams(1);
        s.SetRequiredOutputStreams(1);
        s.AddConnectedInputStream(0, 0, 0);
        s.AddConnectedOutputStream(0, 2, 0);
    });
    EXPECT_EQ("1 0", ok.out);
    EXPECT_EQ("", ok.err);

    auto secondary = Validate([](CStage& s) {
        s.SetRequiredInputStreams(2);
        s.AddConnectedInputStream(0, 0, 0);
    });
    EXPECT_EQ("0 1024", secondary.out);
    EXPECT_NE(std::string::npos,
              secondary.err.find("PIPE: Error 1024: Pipe(0),Stage(1),Type(LOCATE): The stage requires a secondary input "
                                 "stream."))
        << secondary.err;

    // A stream that exists but was severed is missing too.
    auto severed = Validate([](CStage& s) {
        s.SetRequiredOutputStreams(1);
        s.AddConnectedOutputStream(0, 2, 0);
        s.SeverOutput(0);
    });
    EXPECT_EQ("0 1026", severed.out);
    EXPECT_NE(std::string::npos, severed.err.find("Type(LOCATE): The stage requires a primary output stream."))
        << severed.err;

    auto fourth = Validate([](CStage& s) {
        s.SetRequiredInputStreams(4);
        for (int i = 0; i < 3; ++i)
            s.AddConnectedInputStream(1, i, 0);
    });
    EXPECT_NE(std::string::npos, fourth.err.find("The stage requires a  input stream.")) << fourth.err;
}

TEST(ValidateStreams, TooManyNamesTheStreamsAboveTheLimit)
{
    auto three = Validate([](CStage& s) {
        s.SetMaxInputStreams(1);
        s.AddConnectedInputStream(0, 0, 0);
        s.AddConnectedInputStream(1, 2, 0);
        s.AddConnectedInputStream(2, 0, 3);
    });
    EXPECT_EQ("0 1025", three.out);
    EXPECT_NE(std::string::npos,
              three.err.find("PIPE: Error 1025: Invalid input stream(s): 1,2, for Pipe(0),Stage(1),Type(LOCATE).\n"
                             "                    In this position, Type(LOCATE) allows: 1 input stream(s). There "
                             "are: 3 defined.\n                    Connection(s) from: (Pipe,Stage,Stream): "
                             "(1,2,0),(2,0,3) are invalid!"))
        << three.err;

    // A severed stream below the limit does not shift the blame onto a
    // connected one: streams 2 and 3 are the ones at or above the limit.
    auto gap = Validate([](CStage& s) {
        s.SetMaxOutputStreams(2);
        for (int i = 0; i < 4; ++i)
            s.AddConnectedOutputStream(1, i, 0);
        s.SeverOutput(1);
    });
    EXPECT_EQ("0 1027", gap.out);
    EXPECT_NE(std::string::npos, gap.err.find("Invalid output stream(s): 2,3, for Pipe(0),Stage(1),Type(LOCATE).\n"))
        << gap.err;
    EXPECT_NE(std::string::npos, gap.err.find("There are: 3 defined.")) << gap.err;
    EXPECT_NE(std::string::npos, gap.err.find("Connection(s) to: (Pipe,Stage,Stream): (1,2,0),(1,3,0) are invalid!"))
        << gap.err;

    // Within the limit after a sever: accepted.
    auto within = Validate([](CStage& s) {
        s.SetMaxInputStreams(1);
        s.AddConnectedInputStream(0, 0, 0);
        s.AddConnectedInputStream(0, 0, 1);
        s.SeverInput(0);
    });
    EXPECT_EQ("1 0", within.out);
}

}  // namespace
