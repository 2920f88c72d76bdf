// count through pipe: what it counts, the order of its report, and where the
// report goes when the secondary output is connected.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/stage_table.h"

namespace {

using ductest::NetRun;
using ductest::RunNet;

TEST(CountStage, Reports)
{
    stagetable::CheckRecords("count", {
        {"", {"a", "b", "c"}, {"3"}},
        {"LINES", {}, {"0"}},
        {"WORDS", {"a b", "  c  "}, {"3"}},
        {"words", {"a\tb\fc"}, {"3"}},
        {"BYTES LINES", {"abc", "de"}, {"5 2"}},
        {"RECORDS CHARS", {"abc", "de"}, {"5 2"}},
        {"MAXLINE MINLINE", {"abc", "de"}, {"2 2 3"}},
        {"MAXLINE MINLINE", {}, {"0 2147483647 0"}},
        {"LINES LINES", {"x"}, {"1"}},
        {"MAXLINE WORDS BYTES", {"ab cd", "e"}, {"6 3 5"}},
    });
}

TEST(CountStage, SecondaryOutputGetsTheReport)
{
    NetRun n =
        RunNet("(end ~) < in0 | c: count LINES BYTES | > out0 ~ c: | > out1", {ductest::Records{"abc", "de", "f"}}, 2);
    EXPECT_EQ(0, n.rc) << n.err;
    EXPECT_EQ(ductest::Records({"abc", "de", "f"}), n.out[0]);
    EXPECT_EQ(ductest::Records({"6 3"}), n.out[1]);
}

TEST(CountStage, ReportAfterAnEarlyEnd)
{
    // The pass-on reader leaves after one record: the report holds what was
    // counted so far and still goes to the secondary output.
    ductest::Sandbox box;
    box.WriteFile("in", "a\nb\nc");
    ductest::PipeRun run = ductest::RunPipe(
        box, "(end ~) < in | c: count | script LOG log ; read 0 ; severin 0 ~ c: | > rep");
    EXPECT_EQ(0, run.rc) << run.result.err;
    EXPECT_EQ("1\n", box.ReadFile("rep"));
}

TEST(CountStage, RefusedOperand)
{
    NetRun n = RunNet("< in0 | count FOO | > out0", {ductest::Records{"a"}}, 1);
    EXPECT_NE(0, n.rc);
    EXPECT_TRUE(ductest::Has(n.err, "2034") && ductest::Has(n.err, "'FOO'")) << n.err;
}

}  // namespace
