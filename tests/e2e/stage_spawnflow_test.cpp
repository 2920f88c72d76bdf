// The spawnflow stage through pipe: a child pipe for every record, running a
// program with the record's words as its arguments, waited for or not.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/harness/pipe_runner.h"

namespace {

using ductest::Has;
using ductest::Lines;
using ductest::RunResult;
using ductest::Sandbox;

// The child: logs its argument string and what it knows of its own process,
// then ends with its first word when that is a whole number.
const char kChild[] =
    "parse arg words\n"
    "stat = linein('/proc/self/stat')\n"
    "pid = word(stat, 1)\n"
    "name = pid\n"
    "if length(name) < 5 then name = right(name, 5, '0')\n"
    "dir = value('XDG_RUNTIME_DIR',, 'ENVIRONMENT')'/ductora/'\n"
    "waited = stream(dir'SPAWNFLOW-SUBCALL-'name, 'c', 'query exists') <> ''\n"
    "monitor = stream(dir'PIPEMONITOR-'name, 'c', 'query exists') <> ''\n"
    "trace = stream(dir'PIPETRACE-'name, 'c', 'query exists') <> ''\n"
    "call lineout 'child.log', '['words']'\n"
    "call lineout 'child.log'\n"
    "call lineout 'facts.log', 'self='pid 'session='word(stat, 6) 'nice='word(stat, 19),\n"
    "  'waited='waited 'monitor='monitor 'trace='trace\n"
    "call lineout 'facts.log'\n"
    "say 'child says' words\n"
    "parse var words first .\n"
    "if datatype(first, 'W') then exit first\n"
    "exit 0\n";

// A program that sets the stem r from `records`, runs one PIPE command and
// reports its return code and the stem out (written back also after a
// failed command).
std::string Program(const std::vector<std::string>& records, const std::string& spec)
{
    std::string text = "signal on halt name done\nr.0 = " + std::to_string(records.size()) + "\n";
    for (size_t i = 0; i < records.size(); ++i) {
        std::string quoted;
        for (char c : records[i])
            quoted += c == '\'' ? std::string("''") : std::string(1, c);
        text += "r." + std::to_string(i + 1) + " = '" + quoted + "'\n";
    }
    std::string doubled;
    for (char c : spec)
        doubled += c == '\'' ? std::string("''") : std::string(1, c);
    return text + "address RXPIPE 'PIPE " + doubled + "'\n" +
           "done:\nsay 'rc' rc\n"
           "if symbol('out.0') = 'VAR' then do i = 1 to out.0; say 'out' out.i; end\n"
           "exit 0\n";
}

struct Outcome {
    long long rc = -1;
    std::vector<std::string> out;  // the records the stage passed on
    RunResult result;
};

Outcome RunWith(Sandbox& box, const std::vector<std::string>& records, const std::string& spec)
{
    Outcome o;
    o.result = box.Run(Program(records, spec));
    for (const std::string& line : Lines(o.result.out)) {
        if (line.rfind("rc ", 0) == 0)
            o.rc = std::atoll(line.c_str() + 3);
        else if (line.rfind("out ", 0) == 0)
            o.out.push_back(line.substr(4));
    }
    return o;
}

Sandbox& WithChild(Sandbox& box)
{
    box.WriteFile("child.rex", kChild);
    return box;
}

// One "name=value" of a line of facts.log.
std::string Fact(const std::string& line, const std::string& name)
{
    size_t at = line.find(name + "=");
    if (at == std::string::npos)
        return "";
    at += name.size() + 1;
    return line.substr(at, line.find(' ', at) - at);
}

TEST(SpawnflowStage, TheChildSeesTheRecordsWordsAndNoShell)
{
    // Blanks and tabs separate words, double quotes group and go, a backslash
    // before a quote makes it a plain one; nothing else is special.
    struct Case {
        std::string record;
        std::string argument;
    } cases[] = {
        {"plain words", "[plain words]"},
        {"  lead   and\tinner  ", "[lead and inner]"},
        {"\"two  blanks\" kept", "[two  blanks kept]"},
        {"'single  quotes' stay", "['single quotes' stay]"},
        {"$HOME;echo`id`>made|cat $(touch made2) &", "[$HOME;echo`id`>made|cat $(touch made2) &]"},
        {"say \\\"hi\\\" back\\slash", "[say \"hi\" back\\slash]"},
        {"a\"\"b", "[ab]"},
    };
    Sandbox box;
    WithChild(box);
    std::vector<std::string> records;
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        records.push_back(c.record);
        expected.push_back(c.argument);
    }
    Outcome o = RunWith(box, records, "stem r | spawnflow child | stem out");
    EXPECT_FALSE(o.result.timedOut);
    EXPECT_EQ(0, o.rc) << o.result.err;
    EXPECT_EQ(expected, Lines(box.ReadFile("child.log")));
    // Each record passes on as it came.
    EXPECT_EQ(records, o.out);
    EXPECT_FALSE(box.Exists("made"));
    EXPECT_FALSE(box.Exists("made2"));
    // The children share the stage's standard output.
    EXPECT_TRUE(Has(o.result.out, "child says plain words\n")) << o.result.out;
}

// The stage checks child.rex; the child pipe must run that very file, not a
// namesake that pipe would find first for the bare name. Named in the
// operands or by the record alike.
TEST(SpawnflowStage, TheChildRunsTheFileTheStageChecked)
{
    for (const char* namesake : {"child", "child.rexx"}) {
        for (const char* spec : {"stem r | spawnflow child | stem out", "stem r | spawnflow | stem out"}) {
            SCOPED_TRACE(std::string(namesake) + ": " + spec);
            Sandbox box;
            box.WriteFile("child.rex", "say 'checked' arg(1)\n");
            box.WriteFile(namesake, "say 'namesake' arg(1)\n", 0755);
            const bool named = std::string(spec).find("child") != std::string::npos;
            Outcome o = RunWith(box, {named ? "a b" : "child a b"}, spec);
            EXPECT_EQ(0, o.rc) << o.result.err;
            EXPECT_TRUE(Has(o.result.out, "checked a b\n")) << o.result.out << o.result.err;
            EXPECT_FALSE(Has(o.result.out, "namesake")) << o.result.out;
        }
    }
}

TEST(SpawnflowStage, EachRecordPassesOnOnlyAfterItsChildEnded)
{
    Sandbox box;
    box.WriteFile("child.rex",
                  "parse arg word\ncall lineout 'order.log', 'child' word\ncall lineout 'order.log'\nexit 0\n");
    Outcome o = RunWith(box, {"x", "y", "z"},
                        "stem r | run child | script LOG order.log ; read 0 ; read 0 ; read 0 ; read 0");
    EXPECT_EQ(0, o.rc) << o.result.err;
    EXPECT_EQ((std::vector<std::string>{"child x", "s0.2 read 0 -> true x", "child y", "s0.2 read 0 -> true y",
                                        "child z", "s0.2 read 0 -> true z", "s0.2 read 0 -> false"}),
              Lines(box.ReadFile("order.log")));
}

TEST(SpawnflowStage, WithoutAProgramEachRecordNamesItsOwn)
{
    Sandbox box;
    WithChild(box);
    box.WriteFile("other.rex", "parse arg words\ncall lineout 'child.log', 'other ['words']'\nexit 0\n");
    Outcome o = RunWith(box, {"child a  b", "other \"c  d\" e", "\"child\" quoted", "child"},
                        "stem r | spawnflow | stem out");
    EXPECT_EQ(0, o.rc) << o.result.err;
    EXPECT_EQ((std::vector<std::string>{"[a b]", "other [c  d e]", "[quoted]", "[]"}),
              Lines(box.ReadFile("child.log")));
    EXPECT_EQ((std::vector<std::string>{"child a  b", "other \"c  d\" e", "\"child\" quoted", "child"}), o.out);
}

TEST(SpawnflowStage, AFailingChildEndsTheStageWithItsExitCode)
{
    // 12 is a normal end; 8 ends the stage with 8, its record not passed on
    // and no later child started.
    Sandbox box;
    WithChild(box);
    Outcome o = RunWith(box, {"0 a", "12 b", "8 c", "0 d"}, "stem r | spawnflow WAIT child | stem out");
    EXPECT_FALSE(o.result.timedOut);
    EXPECT_EQ(8, o.rc) << o.result.err;
    EXPECT_EQ((std::vector<std::string>{"0 a", "12 b"}), o.out);
    EXPECT_EQ((std::vector<std::string>{"[0 a]", "[12 b]", "[8 c]"}), Lines(box.ReadFile("child.log")));
}

TEST(SpawnflowStage, AChildProgramThatFailsGivesItsExitCode)
{
    // A program that ends with a condition leaves pipe with -1, seen as 255.
    Sandbox box;
    box.WriteFile("broken.rex", "say 'before'\ncall nosuchroutine\nsay 'after'\n");
    box.WriteFile("shouts.rex", "exit 300\n");
    Outcome o = RunWith(box, {"x"}, "stem r | spawnflow broken | stem out");
    EXPECT_EQ(255, o.rc) << o.result.err;
    EXPECT_TRUE(o.out.empty());
    EXPECT_TRUE(Has(o.result.out, "before\n")) << o.result.out;
    EXPECT_FALSE(Has(o.result.out, "after\n")) << o.result.out;
    // An exit code past 255 is no success either.
    Outcome big = RunWith(box, {"x"}, "stem r | spawnflow synch shouts | stem out");
    EXPECT_EQ(255, big.rc) << big.result.err;
    EXPECT_TRUE(big.out.empty());
}

TEST(SpawnflowStage, AProgramThatDoesNotExist)
{
    Sandbox box;
    WithChild(box);
    // Named in the operands: the run is refused before any record moves.
    Outcome refused = RunWith(box, {"a"}, "stem r | spawnflow nosuch | stem out");
    EXPECT_EQ(2002, refused.rc) << refused.result.err;
    EXPECT_TRUE(Has(refused.result.err, "Type(SPAWNFLOW): 2002")) << refused.result.err;
    EXPECT_TRUE(Has(refused.result.err, box.Dir() + "/nosuch.rex")) << refused.result.err;
    EXPECT_TRUE(refused.out.empty());
    EXPECT_FALSE(box.Exists("child.log"));

    // Named by a record: the stage ends there, the records before it done.
    Outcome ended = RunWith(box, {"child 1st", "nosuch x", "child 3rd"}, "stem r | spawnflow | stem out");
    EXPECT_EQ(2002, ended.rc) << ended.result.err;
    EXPECT_TRUE(Has(ended.result.err, box.Dir() + "/nosuch.rex")) << ended.result.err;
    EXPECT_EQ((std::vector<std::string>{"child 1st"}), ended.out);
    EXPECT_EQ((std::vector<std::string>{"[1st]"}), Lines(box.ReadFile("child.log")));
}

TEST(SpawnflowStage, UnbalancedQuotesEndTheStage)
{
    Sandbox box;
    WithChild(box);
    Outcome o = RunWith(box, {"a", "b \"c", "d"}, "stem r | spawnflow child | stem out");
    EXPECT_EQ(2015, o.rc) << o.result.err;
    EXPECT_TRUE(Has(o.result.err, "Type(SPAWNFLOW): 2015")) << o.result.err;
    EXPECT_EQ((std::vector<std::string>{"a"}), o.out);
    EXPECT_EQ((std::vector<std::string>{"[a]"}), Lines(box.ReadFile("child.log")));
}

TEST(SpawnflowStage, OperandsAndTheirRefusals)
{
    struct Case {
        std::string operands;
        long long rc;
        std::string message;  // in the messages, or empty
        std::vector<std::string> argumentsSeen;
    } cases[] = {
        {"child extra", 2033, "2033IE: Unexpected argument: 'extra'.", {}},
        // QUIET is a keyword only after an asynchronous one.
        {"WAIT QUIET", 2002, "/QUIET.rex", {}},
        {"\"child\"  ", 0, "", {"[r1]"}},
        {"synchronous child", 0, "", {"[r1]"}},
        {"\"child", 2015, "2015", {}},
    };
    for (const Case& c : cases) {
        Sandbox box;
        WithChild(box);
        Outcome o = RunWith(box, {"r1"}, "stem r | spawnflow " + c.operands + " | stem out");
        EXPECT_EQ(c.rc, o.rc) << c.operands << "\n" << o.result.err;
        if (!c.message.empty()) {
            EXPECT_TRUE(Has(o.result.err, c.message)) << c.operands << "\n" << o.result.err;
        }
        EXPECT_EQ(c.argumentsSeen, Lines(box.ReadFile("child.log"))) << c.operands;
    }
}

TEST(SpawnflowStage, WithoutAReaderEveryRecordStillStartsItsChild)
{
    Sandbox box;
    WithChild(box);
    Outcome o = RunWith(box, {"one", "two", "three"}, "stem r | spawnflow child");
    EXPECT_EQ(0, o.rc) << o.result.err;
    EXPECT_EQ((std::vector<std::string>{"[one]", "[two]", "[three]"}), Lines(box.ReadFile("child.log")));
}

TEST(SpawnflowStage, ACommandLineTooLongIsRefused)
{
    Sandbox box;
    WithChild(box);
    // The child is given the checked program file by its full path.
    std::string fits(32766 - std::string("\"" + ductest::TestRoot() + "pipe\" \"" + box.Path("child.rex") + "\" ").size(),
                     'x');
    std::string over = fits + "y";
    Outcome ok = RunWith(box, {fits}, "stem r | spawnflow child | stem out");
    EXPECT_EQ(0, ok.rc) << ok.result.err;
    EXPECT_EQ((std::vector<std::string>{"[" + fits + "]"}), Lines(box.ReadFile("child.log")));
    Outcome o = RunWith(box, {"short", over, "after"}, "stem r | spawnflow child | stem out");
    EXPECT_EQ(2010, o.rc) << o.result.err;
    EXPECT_TRUE(Has(o.result.err, "Type(SPAWNFLOW): 2010RE: Stream: 0, Rec: 2, Buffer overflow during construction"
                                  " of pipeline argument."))
        << o.result.err;
    EXPECT_EQ((std::vector<std::string>{"short"}), o.out);
}

TEST(SpawnflowStage, AChildThatCannotBeStarted)
{
    // An install root whose plug-ins are there but whose pipe is not.
    Sandbox box;
    WithChild(box);
    ASSERT_EQ(0, mkdir(box.Path("root").c_str(), 0755));
    ASSERT_EQ(0, symlink((ductest::TestRoot() + "LoadLib").c_str(), box.Path("root/LoadLib").c_str()));
    box.SetRegistry(ductest::DefaultRegistry(box.Path("root/")));
    Outcome o = RunWith(box, {"a", "b"}, "stem r | spawnflow child | stem out");
    EXPECT_EQ(2013, o.rc) << o.result.err;
    EXPECT_TRUE(Has(o.result.err, "Type(SPAWNFLOW): 2013RE: Stream: 0, Rec: 1, Failure launching pipeline: '\"" +
                                      box.Path("root/") + "pipe\" \"" + box.Path("child.rex") +
                                      "\" a', Rc: 2,"))
        << o.result.err;
    EXPECT_TRUE(Has(o.result.err, "No such file or directory")) << o.result.err;
    EXPECT_TRUE(o.out.empty());
}

TEST(SpawnflowStage, MarkersTellAWaitedChildItsParentWaitsAndMonitors)
{
    Sandbox box;
    WithChild(box);
    RunResult r = box.Run(
        "r.0 = 1; r.1 = 'x'\n"
        "address RXPIPE 'PIPE stem r | spawnflow child'\n"
        // A MONITOR request, even OFF, is handed on.
        "address RXPIPE 'PIPE (MONITOR OFF) stem r | spawnflow child'\n"
        "address RXPIPE 'PIPE (MONITOR ON) stem r | spawnflow NOWAIT child'\n"
        "say 'rc' rc\n"
        // Once the children have ended their markers go, also those of a
        // child nobody waited for.
        "do 500\n"
        "  address system 'ls run/ductora' with output stem l.\n"
        "  left = 0\n"
        "  do i = 1 to l.0\n"
        "    if pos('PIPEMONITOR-', l.i) = 1 | pos('SPAWNFLOW-SUBCALL-', l.i) = 1 then left = left + 1\n"
        "  end\n"
        "  if left = 0 then leave\n"
        "  address system 'sleep 0.02'\n"
        "end\n"
        "say 'markers left' left\n");
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_TRUE(Has(r.out, "rc 0\n")) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, "markers left 0\n")) << r.out << r.err;
    std::vector<std::string> facts = Lines(box.ReadFile("facts.log"));
    ASSERT_EQ(3u, facts.size()) << box.ReadFile("facts.log");
    EXPECT_EQ("1", Fact(facts[0], "waited"));
    EXPECT_EQ("0", Fact(facts[0], "monitor"));
    EXPECT_EQ("1", Fact(facts[1], "waited"));
    EXPECT_EQ("1", Fact(facts[1], "monitor"));
    // Not waited for: no marker says so, and it runs in a session of its own.
    EXPECT_EQ("0", Fact(facts[2], "waited"));
    EXPECT_EQ("1", Fact(facts[2], "monitor"));
    EXPECT_NE(Fact(facts[0], "self"), Fact(facts[0], "session"));
    EXPECT_EQ(Fact(facts[2], "self"), Fact(facts[2], "session"));
}

TEST(SpawnflowStage, ATraceRequestIsHandedOn)
{
    Sandbox box;
    WithChild(box);
    RunResult r = box.Run("r.0 = 1; r.1 = 'x'\n"
                          "address RXPIPE 'PIPE stem r | spawnflow child'\n"
                          "address RXPIPE 'PIPE (TRACE ON) stem r | spawnflow child'\n"
                          "say 'rc' rc\n");
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_TRUE(Has(r.out, "rc 0\n")) << r.out << r.err;
    std::vector<std::string> facts = Lines(box.ReadFile("facts.log"));
    ASSERT_EQ(2u, facts.size()) << box.ReadFile("facts.log");
    EXPECT_EQ("0", Fact(facts[0], "trace"));
    EXPECT_EQ("1", Fact(facts[1], "trace"));
}

TEST(SpawnflowStage, AStoppedRunStillWaitsForItsChildAndTakesNoExitCode)
{
    // The run stops while the child runs: the stage waits for it to end, and
    // its failing exit code no longer counts.
    Sandbox box;
    box.WriteFile("slow.rex",
                  "address system 'sleep 0.5'\n"
                  "call lineout 'slow.log', 'ended'\ncall lineout 'slow.log'\n"
                  "exit 8\n");
    RunResult r = box.Run("signal on halt name done\nr.0 = 2; r.1 = 'a'; r.2 = 'b'\n"
                          "address RXPIPE 'PIPE (end ?) stem r | spawnflow slow | stem out"
                          " ? script sleep 100 ; rc 5'\n"
                          "done:\nsay 'rc' rc 'ended' (stream('slow.log', 'c', 'query exists') <> '')\n"
                          "exit 0\n");
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_TRUE(Has(r.out, "rc 5 ended 1\n")) << r.out << r.err;
    // Only the first record's child ran.
    EXPECT_EQ((std::vector<std::string>{"ended"}), Lines(box.ReadFile("slow.log")));
}

TEST(SpawnflowStage, ThePriorityReachesTheChild)
{
    Sandbox box;
    WithChild(box);
    Outcome o = RunWith(box, {"x"}, "(PRIORITY 5) stem r | spawnflow child");
    EXPECT_EQ(0, o.rc) << o.result.err;
    std::vector<std::string> facts = Lines(box.ReadFile("facts.log"));
    ASSERT_EQ(1u, facts.size());
    // Below normal is nice 10; a process already nicer stays as it is.
    const int own = getpriority(PRIO_PROCESS, 0);
    EXPECT_EQ(std::to_string(std::max(10, own)), Fact(facts[0], "nice"));
}

TEST(SpawnflowStage, NowaitGoesOnWithoutWaitingAndIgnoresTheExitCode)
{
    // The child can only end after the command has returned: it waits for a
    // file the program writes then. A stage that waited would never return.
    Sandbox box;
    box.SetTimeout(std::chrono::seconds(20));
    box.WriteFile("late.rex",
                  "parse arg tag code\n"
                  "do 1000 while stream('go', 'c', 'query exists') = ''\n"
                  "  address system 'sleep 0.02'\n"
                  "end\n"
                  "call lineout 'late.log', tag 'saw go' (stream('go', 'c', 'query exists') <> '')\n"
                  "call lineout 'late.log'\n"
                  "say 'late says' tag\n"
                  "exit code\n");
    RunResult r = box.Run(
        "r.0 = 2; r.1 = 'loud 8'; r.2 = 'hushed 8'\n"
        "address RXPIPE 'PIPE stem r | take 1 | spawnflow NOWAIT late | stem out'\n"
        "say 'rc' rc out.0 out.1\n"
        "address RXPIPE 'PIPE stem r | drop 1 | spawnflow ASYNCH QUIET late | stem out'\n"
        "say 'rc' rc out.0 out.1\n"
        "call lineout 'go', 'now'\ncall lineout 'go'\n"
        "exit 0\n");
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_TRUE(Has(r.out, "rc 0 1 loud 8\nrc 0 1 hushed 8\n")) << r.out << r.err;
    EXPECT_TRUE(ductest::WaitUntil(
        [&] { return Lines(box.ReadFile("late.log")).size() == 2; }, std::chrono::seconds(10)));
    std::vector<std::string> log = Lines(box.ReadFile("late.log"));
    std::sort(log.begin(), log.end());
    EXPECT_EQ((std::vector<std::string>{"hushed saw go 1", "loud saw go 1"}), log);
    // The child keeps the stage's output; QUIET takes it away.
    EXPECT_TRUE(Has(r.out, "late says loud\n")) << r.out;
    EXPECT_FALSE(Has(r.out, "late says hushed")) << r.out;
}

TEST(SpawnflowStage, NoChildPausesForAKey)
{
    // A waited child that fails ends without its pause; one not waited for
    // has no terminal to pause on.
    Sandbox box;
    box.SetTimeout(std::chrono::seconds(20));
    WithChild(box);
    RunResult r = box.RunPty(Program({"8 waited"}, "stem r | spawnflow child"), {});
    EXPECT_FALSE(r.timedOut) << r.out;
    EXPECT_EQ(0, r.exitCode) << r.out;
    EXPECT_TRUE(Has(r.out, "rc 8")) << r.out;
    EXPECT_FALSE(Has(r.out, "press enter")) << r.out;

    RunResult a = box.RunPty(Program({"8 loose"}, "stem r | spawnflow nowait child"), {});
    EXPECT_FALSE(a.timedOut) << a.out;
    EXPECT_TRUE(Has(a.out, "rc 0")) << a.out;
    EXPECT_TRUE(ductest::WaitUntil([&] { return Lines(box.ReadFile("child.log")).size() == 2; },
                                   std::chrono::seconds(10)));
    EXPECT_FALSE(Has(a.out, "press enter")) << a.out;
}

}  // namespace
