// snake through pipe: columns filled top to bottom, separators, alignment,
// pages formed while reading and at the end, and the refusals.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/stage_table.h"

namespace {

using ductest::NetRun;
using ductest::RunNet;

TEST(SnakeStage, Layouts)
{
    stagetable::CheckRecords("snake", {
        {"3", {"a", "b", "c", "d", "e", "f", "g"}, {"adg", "be", "cf"}},
        {"3 / /", {"a", "b", "c", "d", "e", "f", "g"}, {"a d g", "b e", "c f"}},
        {"3 ALIGN", {"a", "bbb", "cc"}, {"a  bbbcc "}},
        {"3 ALIGN RIGHT", {"a", "bbb", "cc"}, {"  abbb cc"}},
        {"3 A C PAD .", {"a", "bbbb", "cc"}, {".a..bbbb.cc."}},
        {"1", {"r1", "r2"}, {"r1", "r2"}},
        {"1 2 /--/", {"r1", "r2", "r3", "r4", "r5"}, {"r1", "r2", "--", "r3", "r4", "--", "r5"}},
        {"1 // /--/", {"r1", "r2", "r3"}, {"r1", "--", "r2", "--", "r3"}},
        {"1 /--/", {"r1", "r2"}, {"r1", "r2"}},
        {"2 2 /--/", {"1", "2", "3", "4", "5", "6"}, {"13", "24", "--", "56"}},
        {"2 ALIGN 2 /--/", {"1", "2", "3", "4", "5", "6"}, {"13", "24", "--", "5", "6"}},
        {"2 /,/ 2", {"1", "2", "3", "4", "5"}, {"1,3", "2,4", "5"}},
        {"2", {}, {}},
        {"65536 65536", {"x", "y"}, {"xy"}},
        // Digits with more after them are no rows: a string delimited by a digit.
        {"2 1a1", {"1", "2", "3"}, {"1a3", "2"}},
        {"2 /,/ 1a1", {"1", "2", "3"}, {"1,3", "2"}},
    });
}

TEST(SnakeStage, AnswersToColumns)
{
    NetRun n = RunNet("< in0 | columns 2 | > out0", {ductest::Records{"a", "b", "c"}}, 1);
    EXPECT_EQ(0, n.rc) << n.err;
    EXPECT_EQ(ductest::Records({"ac", "b"}), n.out[0]);
}

TEST(SnakeStage, PagesLeaveAsTheyFill)
{
    // The first page is written before the last record is read.
    ductest::Sandbox box;
    ductest::PipeRun run = ductest::RunPipe(
        box, "script LOG log ; out 0 1 ; out 0 2 ; sleep 300 ; out 0 3 | snake 2 1 | script LOG log ; read 0 ; read 0");
    EXPECT_EQ(0, run.rc) << run.result.err;
    const std::string log = box.ReadFile("log");
    const size_t page = log.find("read 0 -> true 12");
    ASSERT_NE(std::string::npos, page) << log;
    EXPECT_LT(page, log.find("sleep 300")) << log;
}

TEST(SnakeStage, RefusedOperands)
{
    stagetable::CheckRefusals("snake", {{"", 2060, "2060"}, {"0", 2052, "2052"}, {"3 0", 2052, "2052"},
                                        {"3 -2", 2052, "2052"}, {"3 2 /x/ y", 2033, "2033"}, {"x", 2061, "2061"},
                                        {"2 5x", 2022, "2022"}});
}

}  // namespace
