// The literal stage through pipe: its record before or after the input, every
// operand form, the refusals, the copy that adds no delay and a severed output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/pipe_runner.h"

namespace {

using ductest::PipeRun;
using ductest::RunPipe;
using ductest::Lines;
using ductest::Has;

using ductest::RunResult;
using ductest::Sandbox;

struct RecordCase {
    const char* operands;
    const char* records;  // what the sink received, one line per record
};

TEST(LiteralStage, EachOperandFormGivesItsRecord)
{
    const RecordCase cases[] = {
        {"", "\n"},
        {"/abc/", "abc\n"},
        {"PREF //", "\n"},
        {"preface ,a b,", "a b\n"},
        {"APPEND", "\n"},
        {"x4142", "AB\n"},
        {"b0100000101000010", "AB\n"},
        {"a-c", "abc\n"},
        {"SPACE", " \n"},
        {"a.3", "abc\n"},
        {"x41-x43", "ABC\n"},
        {"q", "q\n"},
        // Only the first word can be the position keyword.
        {"/append/", "append\n"},
        // A record is never a format.
        {"/%d %s%%/", "%d %s%%\n"},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.operands);
        Sandbox box;
        PipeRun run = RunPipe(box, std::string("literal ") + c.operands + " | sink FILE out");
        EXPECT_EQ(0, run.rc) << run.result.err;
        EXPECT_EQ("", run.result.err);
        EXPECT_EQ(c.records, box.ReadFile("out"));
    }
}

TEST(LiteralStage, RecordBeforeOrAfterTheInput)
{
    Sandbox box;
    PipeRun before = RunPipe(box, "gen 3 PREFIX r | literal /first/ | sink FILE out");
    EXPECT_EQ(0, before.rc) << before.result.err;
    EXPECT_EQ("first\nr1\nr2\nr3\n", box.ReadFile("out"));

    PipeRun after = RunPipe(box, "gen 3 PREFIX r | literal APP /x/ | sink FILE out");
    EXPECT_EQ(0, after.rc) << after.result.err;
    EXPECT_EQ("r1\nr2\nr3\nx\n", box.ReadFile("out"));

    // Chained, each adds its own record in its place; the short name too.
    PipeRun chain = RunPipe(box, "literal /c/ | lit /b/ | literal pref /a/ | literal append /d/ | sink FILE out");
    EXPECT_EQ(0, chain.rc) << chain.result.err;
    EXPECT_EQ("a\nb\nc\nd\n", box.ReadFile("out"));
}

TEST(LiteralStage, RefusedOperandsStopTheRunBeforeAnyRecord)
{
    struct Case {
        const char* operands;
        long long rc;
        const char* message;
    } cases[] = {
        // An unclosed string that is no range either: the range parser says why.
        {"/abc", 2047, "2047IE: Invalid argument: '/abc', single character, two byte hexchar or eight byte binchar expected."},
        // h is a hexchar letter: neither a string nor a character.
        {"hello", 2012, "2012IE: Invalid argument: 'ello', two byte hexchar expected."},
        {"a-", 2035, "2035IE: Missing argument, single character, two byte hexchar or eight byte binchar expected."},
        {"a.0", 2052, "2052IE: Invalid integer: 0, unsigned value in the range: 1 to 255, expected."},
        {"/a/ b", 2033, "2033IE: Unexpected argument: 'b'."},
        {"APPEND a-c d", 2033, "2033IE: Unexpected argument: 'd'."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operands);
        Sandbox box;
        PipeRun run = RunPipe(box, std::string("gen 2 | literal ") + c.operands + " | sink FILE out");
        EXPECT_EQ(c.rc, run.rc) << run.result.err;
        EXPECT_TRUE(Has(run.result.err, std::string("PIPE: Pipe(0),Stage(1),Type(LITERAL): ") + c.message))
            << run.result.err;
        EXPECT_FALSE(box.Exists("out"));
    }
}

TEST(LiteralStage, AddsNoDelayTheWriterWaitsUntilTheReaderReleases)
{
    // The reader holds record 1 for a while: the generator must not learn
    // that its record was taken until the reader lets go of it.
    Sandbox box;
    PipeRun run = RunPipe(box,
                          "gen 2 LOG log | literal // | "
                          "script LOG log ; read 0 ; peek 0 ; sleep 300 ; release 0 ; read 0 ; read 0");
    EXPECT_EQ(0, run.rc) << run.result.err;
    std::vector<std::string> log = Lines(box.ReadFile("log"));
    auto at = [&](const std::string& line) {
        auto it = std::find(log.begin(), log.end(), line);
        EXPECT_NE(log.end(), it) << "missing: " << line << "\n" << box.ReadFile("log");
        return it - log.begin();
    };
    EXPECT_LT(at("s0.2 sleep 300"), at("gen done 1"));
    at("s0.2 read 0 -> true ");
    at("s0.2 peek 0 -> true 1");
    at("s0.2 read 0 -> true 2");
    at("s0.2 read 0 -> false");
}

TEST(LiteralStage, SeveredOutputEndsTheCopyAndRefusesTheAppendedRecord)
{
    Sandbox box;
    PipeRun run = RunPipe(box,
                          "gen 5 LOG log | literal APPEND /end/ | "
                          "script LOG log ; read 0 ; severin 0 ; sleep 200");
    EXPECT_FALSE(run.result.timedOut);
    EXPECT_EQ(0, run.rc) << run.result.err;
    const std::string log = box.ReadFile("log");
    EXPECT_TRUE(Has(log, "s0.2 read 0 -> true 1\n")) << log;
    // The copy ends at the severed output: record 2 at the latest is the
    // last one the generator can hand over.
    EXPECT_TRUE(Has(log, "gen done 1\n")) << log;
    EXPECT_TRUE(Has(log, "gen refused ")) << log;
    EXPECT_FALSE(Has(log, "gen done 3")) << log;
}

}  // namespace
