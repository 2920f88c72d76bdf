// The chop stage through pipe: the column, each target with its offset,
// NOT and ANYCASE, the secondary output left unconnected, the refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/pipe_runner.h"
#include "tests/harness/record_table.h"
#include "tests/e2e/stage_table.h"

namespace {

using ductest::Has;
using ductest::PipeRun;
using ductest::RunStage;
using ductest::RunPipe;
using ductest::Sandbox;
using ductest::NetRun;
using stagetable::CheckRefusals;

struct Case {
    const char* operands;
    std::vector<std::string> in;
    std::vector<std::string> heads;
    std::vector<std::string> rests;
};

void Check(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("chop ") + c.operands);
        NetRun r = RunStage(std::string("chop ") + c.operands, c.in, true);
        EXPECT_EQ(0, r.run.rc) << r.run.result.err;
        EXPECT_EQ(c.heads, r.out[0]);
        EXPECT_EQ(c.rests, r.out[1]);
    }
}

TEST(ChopRecords, AtAColumn)
{
    const std::string hundred = std::string(80, 'a') + std::string(20, 'b');
    Check({
        {"", {hundred, std::string(80, 'c'), "short"}, {std::string(80, 'a'), std::string(80, 'c'), "short"},
         {std::string(20, 'b')}},
        {"10", {"abcdefghijkl", "abcdefghij", ""}, {"abcdefghij", "abcdefghij", ""}, {"kl"}},
        {"1", {"ab"}, {"a"}, {"b"}},
        {"3.", {"abcd"}, {"abc"}, {"d"}},
    });
}

TEST(ChopRecords, BeforeOrAfterATarget)
{
    Check({
        {"x", {"abxcd", "abcd", ""}, {"ab", "abcd", ""}, {"xcd"}},
        {"AFTER x", {"abxcd"}, {"abx"}, {"cd"}},
        {"BEFORE ANYOF /dx/", {"abxcd"}, {"ab"}, {"xcd"}},
        {"AFTER STRING /xc/", {"abxcd", "abxc"}, {"abxc", "abxc"}, {"d", ""}},
        {"STR /xc/", {"abxcd", "xcab"}, {"ab", ""}, {"xcd", "xcab"}},
        {"a-c", {"xxbxa"}, {"xx"}, {"bxa"}},
        // The offset moves the cut: back before, on after; never below 0.
        {"1 BEFORE STRING /c/", {"abcd"}, {"a"}, {"bcd"}},
        {"-1 BEFORE STRING /c/", {"abcd"}, {"abc"}, {"d"}},
        {"5 BEFORE STRING /c/", {"abcd"}, {""}, {"abcd"}},
        {"1 AFTER ANY /b/", {"abcd"}, {"abc"}, {"d"}},
        {"-2 AFTER STRING /cd/", {"abcdef"}, {"ab"}, {"cdef"}},
        // A cut past the end after a target still writes the empty rest.
        {"9 AFTER STRING /c/", {"abcd"}, {"abcd"}, {""}},
    });
}

TEST(ChopRecords, NotAndAnycase)
{
    Check({
        {"NOT ANYOF / /", {"   text"}, {"   "}, {"text"}},
        {"NOT SPACE", {"  a b"}, {"  "}, {"a b"}},
        {"NOT a-c", {"abcabxd"}, {"abcab"}, {"xd"}},
        {"AFTER NOT ANYOF /ab/", {"abxd"}, {"abx"}, {"d"}},
        {"NOT STRING /ab/", {"ababxy", "abab", "xaby", ""}, {"abab", "abab", "", ""}, {"xy", "xaby"}},
        {"ANYCASE STRING /B/", {"aAbB"}, {"aA"}, {"bB"}},
        {"ANYC ANYOF /b/", {"aBc"}, {"a"}, {"Bc"}},
        {"ANYCASE b", {"aBc"}, {"a"}, {"Bc"}},
        // NOT ANYCASE with a set: neither case of its letters is a cut.
        {"NOT ANYCASE ANYOF /a/", {"aAaAbA", "aAa"}, {"aAaA", "aAa"}, {"bA"}},
        {"NOT ANYCASE a-c", {"AbCaxB"}, {"AbCa"}, {"xB"}},
        {"NOT ANYCASE STRING /ab/", {"aBAbx"}, {"aBAb"}, {"x"}},
        // A set of every character has no complement to cut at.
        {"NOT x01-xff", {"abc"}, {"abc"}, {}},
    });
}

TEST(ChopRecords, WithoutASecondaryOutputTheRestsAreDropped)
{
    NetRun r = RunStage("chop 2", {"abcd", "x", "efg"});
    EXPECT_EQ(0, r.run.rc) << r.run.result.err;
    EXPECT_EQ((std::vector<std::string>{"ab", "x", "ef"}), r.out[0]);
}

TEST(ChopRun, EachRecordIsReleasedAfterItsTwoParts)
{
    Sandbox box;
    PipeRun run = RunPipe(box, "(end ?) gen 2 PREFIX ab LOG log | c: chop 1 | pass LOG log | sink"
                               " ? c: | pass LOG log | sink");
    EXPECT_EQ(0, run.rc) << run.result.err;
    const std::string log = box.ReadFile("log");
    EXPECT_TRUE(Has(log, "gen out 1\npass2 peek a\npass2 release a\npass0 peek b1\npass0 release b1\ngen done 1\n"))
        << log;
}

TEST(ChopOperands, RefusedWithTheirMessages)
{
    CheckRefusals("chop", {
        {"0", 2051, "2051IE: Invalid integer: 0, signed values in the ranges:"},
        {"-5", 2035, "2035IE: Missing argument, single character"},
        {"BEFORE", 2035, "2035IE: Missing argument, single character"},
        {"3 AFTER NOT", 2035, "2035IE: Missing argument, single character"},
        {"NOT ANYCASE", 2035, "2035IE: Missing argument, single character"},
        {"STRING", 2019, "2019IE: Missing argument, delimited string expected."},
        {"ANYOF //", 2023, "2023IE: Null delimited string at: '//'."},
        {"x y", 2033, "2033IE: Unexpected argument: 'y'."},
        {"12x", 2024, "2024IE: Invalid argument, non numeric character(s) in: '12x'"},
        {"3000000000", 2051, "2051IE: Invalid integer: 3000000000"},
    });
}

}  // namespace
