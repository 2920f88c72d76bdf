// buffer and duplicate through pipe: groups, copies, separators, reverse
// order, endless copies, and the refusals.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/stage_table.h"

namespace {

using ductest::NetRun;
using ductest::RunNet;

using stagetable::CheckRefusals;

TEST(BufferStage, Groups)
{
    stagetable::CheckRecords("buffer", {
        {"", {"a", "b", "", "c"}, {"a", "b", "c"}},
        {"2 /--/", {"a", "b", "", "c"}, {"a", "b", "--", "a", "b", "c", "--", "c"}},
        {"REVERSE", {"a", "b", "c", "", "d"}, {"c", "b", "a", "d"}},
        {"rev 2", {"a", "b"}, {"b", "a", "", "b", "a"}},
        {"2", {"a", "b"}, {"a", "b", "", "a", "b"}},
        {"3 //", {"x"}, {"x", "", "x", "", "x"}},
        {"", {"", "", ""}, {}},
        {"", {}, {}},
    });
}

TEST(BufferStage, HoldsTheGroupUntilItEnds)
{
    // The reader gets the first record only after the writer has ended.
    ductest::Sandbox box;
    ductest::PipeRun run = ductest::RunPipe(box, "gen 3 LOG log | buffer | script LOG log ; read 0");
    EXPECT_EQ(0, run.rc) << run.result.err;
    const std::string log = box.ReadFile("log");
    const size_t done = log.find("gen done");
    const size_t read = log.find("read 0 ");
    ASSERT_NE(std::string::npos, done) << log;
    ASSERT_NE(std::string::npos, read) << log;
    EXPECT_LT(done, read) << log;
}

TEST(BufferStage, RefusedOperands)
{
    CheckRefusals("buffer", {{"0", 2052, "2052"}, {"/x/", 2061, "2061"}, {"2 /x/ y", 2033, "2033"}});
}

TEST(DuplicateStage, Copies)
{
    stagetable::CheckRecords("duplicate", {
        {"", {"a", "b"}, {"a", "a", "b", "b"}},
        {"0", {"a", "b"}, {"a", "b"}},
        {"3", {"a"}, {"a", "a", "a", "a"}},
        {"-1", {"a", "b"}, {}},
        {"", {}, {}},
    });
    stagetable::CheckRecords("dup", {{"1", {"x"}, {"x", "x"}}});
}

TEST(DuplicateStage, EndlessCopiesEndWhenTheReaderLeaves)
{
    for (const char* operand : {"*", "ALL", "all"}) {
        ductest::Sandbox box;
        ductest::PipeRun run = ductest::RunPipe(
            box, std::string("literal /rec/ | duplicate ") + operand +
                     " | script LOG log ; read 0 ; read 0 ; read 0 ; severin 0");
        EXPECT_FALSE(run.result.timedOut) << operand;
        EXPECT_EQ(0, run.rc) << operand << ": " << run.result.err;
        const std::string log = box.ReadFile("log");
        EXPECT_TRUE(ductest::Has(log, "rec")) << log;
    }
}

TEST(DuplicateStage, RefusedOperands)
{
    CheckRefusals("duplicate",
                  {{"-2", 2052, "2052"}, {"2147483647", 2052, "2052"}, {"abc", 2009, "2009"}, {"3 x", 2033, "2033"}});
    NetRun n = RunNet("< in0 | duplicate abc | > out0", {ductest::Records{"a"}}, 1);
    EXPECT_TRUE(ductest::Has(n.err, "'abc'")) << n.err;
}

}  // namespace
