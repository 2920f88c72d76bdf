// The Sincemark and Untilmark stages through pipe: the split at the mark,
// no target and empty targets, the kinds, the input-group prefixes,
// Untilmark stopping at a record its secondary refuses, and the refusals.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/stage_table.h"
#include "tests/harness/pipe_runner.h"

namespace {

using ductest::Has;
using ductest::PipeRun;
using ductest::RunPipe;
using ductest::Sandbox;

TEST(MarkSplit, TheMarkAndTheRecordsAfterIt)
{
    stagetable::CheckRouted({
        // b2 is not tested: once found, the mark is not looked for again.
        {"sincemark /b/", {"a", "x", "b1", "c", "b2"}, {"b1", "c", "b2"}, {"a", "x"}},
        {"untilmark /b/", {"a", "x", "b1", "c", "b2"}, {"a", "x"}, {"b1", "c", "b2"}},
        {"sincemk /b/", {"b", "c"}, {"b", "c"}, {}},
        {"smk /b/", {"a", "c"}, {}, {"a", "c"}},
        {"untilmk /b/", {"a", "c"}, {"a", "c"}, {}},
        // STRING tests the start of the text only.
        {"sincemark /b/", {"ab", "ba", "c"}, {"ba", "c"}, {"ab"}},
        {"untilmark STRING /b/", {"ab", "ba", "c"}, {"ab"}, {"ba", "c"}},
        // PATTERN and REGEX test the whole text.
        {"untilmark PATTERN /*end/", {"a", "the end?", "the end", "z"}, {"a", "the end?"}, {"the end", "z"}},
        {"sincemark REGEX /b\\d/", {"b", "xb1", "b1", "q"}, {"b1", "q"}, {"b", "xb1"}},
        {"sincemark x62", {"a", "b", "c"}, {"b", "c"}, {"a"}},
        // ANYOF is no kind here: the word is a string delimited by its letter.
        {"sincemark anyofa", {"a", "nyofx", "b"}, {"nyofx", "b"}, {"a"}},
        {"sincemark /b/", {}, {}, {}},
    });
}

TEST(MarkSplit, NoTargetAndEmptyTargets)
{
    stagetable::CheckRouted({
        // No operands: the first record that is not empty.
        {"sincemark", {"", "", "a", "", "b"}, {"a", "", "b"}, {"", ""}},
        {"untilmark", {"", "", "a", "", "b"}, {"", ""}, {"a", "", "b"}},
        // An empty string begins every record: the first is the mark.
        {"sincemark //", {"", "a", "b"}, {"", "a", "b"}, {}},
        {"untilmark STRING //", {"a", "b"}, {}, {"a", "b"}},
        // An empty expression marks none.
        {"sincemark REGEX //", {"a", "", "b"}, {}, {"a", "", "b"}},
        {"untilmark REGEX //", {"a", "", "b"}, {"a", "", "b"}, {}},
        // An empty pattern matches an empty record only.
        {"sincemark PATTERN //", {"a", "", "b"}, {"", "b"}, {"a"}},
    });
}

TEST(MarkSplit, InputGroupPrefixes)
{
    stagetable::CheckRouted({
        {"sincemark CASEI() /b/", {"a", "B1", "c"}, {"B1", "c"}, {"a"}},
        // A decoded target is upper-cased like the text.
        {"sincemark CASEI() x62", {"a", "B1", "c"}, {"B1", "c"}, {"a"}},
        {"untilmark CASEI() b01100010", {"a", "b1", "c"}, {"a"}, {"b1", "c"}},
        // The expression is compiled as written: \d stays a digit.
        {"sincemark CASEI() REGEX /b\\d/", {"bd", "B1", "c"}, {"B1", "c"}, {"bd"}},
        {"sincemark ZONE(3-*) /x/", {"xab", "abx", "c"}, {"abx", "c"}, {"xab"}},
        {"untilmark ZONE(W2) PATTERN /?/", {"a bc", "a b", "c"}, {"a bc"}, {"a b", "c"}},
        // A prefix alone: the first record whose zone is not empty.
        {"sincemark ZONE(2-3)", {"a", "b", "ac", "d"}, {"ac", "d"}, {"a", "b"}},
    });
}

TEST(MarkRun, UntilmarkStopsAtTheMarkWithoutASecondary)
{
    Sandbox box;
    // The mark stays on the input: the stage ends there, and the record
    // after it is refused to its writer.
    PipeRun until = RunPipe(box, "gen 10 LOG until.log | untilmark /3/ | sink FILE out");
    EXPECT_EQ(0, until.rc) << until.result.err;
    EXPECT_EQ("1\n2\n", box.ReadFile("out"));
    const std::string log = box.ReadFile("until.log");
    EXPECT_TRUE(Has(log, "gen refused 4\n")) << log;
    EXPECT_FALSE(Has(log, "gen done 4\n")) << log;

    // Sincemark reads on whatever it cannot write.
    PipeRun since = RunPipe(box, "gen 10 LOG since.log | sincemark /8/ | sink FILE out");
    EXPECT_EQ(0, since.rc) << since.result.err;
    EXPECT_EQ("8\n9\n10\n", box.ReadFile("out"));
    EXPECT_TRUE(Has(box.ReadFile("since.log"), "gen done 10\n")) << box.ReadFile("since.log");
}

TEST(MarkRun, UntilmarkStopsWhenItsSecondaryEnds)
{
    // The secondary takes the mark and ends; the next record is refused
    // there and the stage reads no further.
    Sandbox box;
    PipeRun run = RunPipe(box, "(end ~) gen 10 LOG gen.log | u: untilmark /3/ | sink FILE out0"
                               " ~ u: | take 1 | sink FILE out1");
    EXPECT_EQ(0, run.rc) << run.result.err;
    EXPECT_EQ("1\n2\n", box.ReadFile("out0"));
    EXPECT_EQ("3\n", box.ReadFile("out1"));
    const std::string log = box.ReadFile("gen.log");
    EXPECT_TRUE(Has(log, "gen refused 5\n")) << log;
    EXPECT_FALSE(Has(log, "gen done 5\n")) << log;
}

TEST(MarkOperands, RefusedWithTheirMessages)
{
    const char* const missing = "2019IE: Missing argument, delimited string expected.";
    stagetable::CheckRefusals("untilmark", {
        {"CASEI()", 2019, missing},
        {"ZONE(2-3)", 2019, missing},
        {"/a/ b", 2033, "2033IE: Unexpected argument: 'b'."},
    });
    stagetable::CheckRefusals("sincemark", {
        {"/a/ /b/", 2033, "2033IE: Unexpected argument: '/b/'."},
        {"REGEX /a(/", 2018, "2018IE: REGEX(ECMAScript): Error parsing expression: 'a('"},
        {"STRING", 2019, missing},
        {"/abc", 2022, "2022IE: Missing termination delimiter: '/' expected at end of string: '/abc'."},
        {"ANYOF /x/", 2022, "2022IE: Missing termination delimiter: 'A'"},
    });
}

}  // namespace
