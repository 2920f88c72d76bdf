// The pad stage through pipe: each side, the pad character forms, records
// as long as the length or longer, a length past the longest record, the
// refusals, and a refused write that ends the stage on its record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/pipe_runner.h"
#include "tests/harness/record_table.h"
#include "tests/e2e/stage_table.h"

namespace {

using ductest::Has;
using ductest::RunStage;
using ductest::NetRun;
using stagetable::CheckRecords;
using stagetable::CheckRefusals;

TEST(PadRecords, ToTheLengthOnEitherSide)
{
    CheckRecords("pad", {
        {"5", {"ab", "", "abcde", "abcdef"}, {"ab   ", "     ", "abcde", "abcdef"}},
        {"RIGHT 4 .", {"ab"}, {"ab.."}},
        {"R 3 SPACE", {"a"}, {"a  "}},
        {"LEFT 5 X30", {"42"}, {"00042"}},
        {"L 4 x2d", {"a", "abcd"}, {"---a", "abcd"}},
        {"left 3 b00101010", {"1"}, {"**1"}},
        {"3 x", {"abcdef"}, {"abcdef"}},
        {"1", {"", "a"}, {" ", "a"}},
    });
}

TEST(PadRecords, UpToTheLongestRecordAndNoFurther)
{
    // The test settings allow records of 65536 bytes.
    NetRun fits = RunStage("pad LEFT 65536 z", {"ab"});
    EXPECT_EQ(0, fits.run.rc) << fits.run.result.err;
    ASSERT_EQ(1u, fits.out[0].size());
    EXPECT_EQ(std::string(65534, 'z') + "ab", fits.out[0][0]);

    // Past it, the first record that would grow stops the run; a length
    // near the largest number is refused as soon, without the memory.
    for (const char* length : {"65537", "2147483647"}) {
        SCOPED_TRACE(length);
        NetRun over = RunStage(std::string("pad ") + length + " .", {"ab", "cd"});
        EXPECT_EQ(2072, over.run.rc) << over.run.result.err;
        EXPECT_TRUE(Has(over.run.result.err, std::string("Type(PAD): 2072RE: Stream: 0, Rec: 1, The record of length: ") +
                                                 length + ", exceeds the maximum allowed length of: 65536."))
            << over.run.result.err;
        EXPECT_TRUE(Has(over.run.result.err, "are: 'ab" + std::string(48, '.') + "'")) << over.run.result.err;
        EXPECT_TRUE(over.out[0].empty());
    }
    // With memory for little more than the program itself, the largest
    // length is still refused with the message, not by a failed allocation.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit an address space limit";
#endif
    ductest::Sandbox box;
    box.WriteFile("in", "ab");
    box.WriteFile("limited", "#!/bin/sh\nulimit -v 1048576\nexec " + ductest::InstalledPipe() + " \"$@\"\n", 0755);
    box.SetPipe(box.Path("limited"));
    ductest::PipeRun limited = ductest::RunPipe(box, "< in | pad RIGHT 2147483647 | sink");
    EXPECT_EQ(2072, limited.rc) << limited.result.err;

    NetRun left = RunStage("pad LEFT 70000 .", {"ab"});
    EXPECT_TRUE(Has(left.run.result.err, "are: '" + std::string(50, '.') + "'")) << left.run.result.err;

    // Records that need no padding pass whatever the length.
    NetRun none = RunStage("pad 70000", {});
    EXPECT_EQ(0, none.run.rc) << none.run.result.err;
}

TEST(PadOperands, RefusedWithTheirMessages)
{
    CheckRefusals("pad", {
        {"", 2060, "2060IE: Missing argument, unsigned integer expected."},
        {"LEFT", 2060, "2060IE: Missing argument, unsigned integer expected."},
        {"0", 2052, "2052IE: Invalid integer: 0, unsigned value in the range: 1 to 2147483647, expected."},
        {"x", 2061, "2061IE: Invalid argument: 'x', unsigned integer expected."},
        {"LEFT 5x", 2062, "2062IE: Invalid argument, non numeric character(s) in: '5x', unsigned integer expected."},
        {"5 ab", 2047, "2047IE: Invalid argument: 'ab', single character"},
        {"5 x0", 2012, "2012IE: Invalid argument: '0', two byte hexchar expected."},
        {"5 x00", 2037, "2037IE: Invalid hexchar: '00'"},
        {"5 a b", 2033, "2033IE: Unexpected argument: 'b'."},
        {"5 SPACE b", 2033, "2033IE: Unexpected argument: 'b'."},
    });
}

TEST(PadRun, EachRecordIsTakenBeforeItIsReleased)
{
    stagetable::CheckCallOrder("gen 2", "pad 3", "gen out 1\npass2 peek 1  \npass2 release 1  \ngen done 1\ngen out 2\n");
}

TEST(PadRun, ARefusedWriteEndsTheStageOnItsRecord)
{
    stagetable::CheckEndsOnRefusedWrite("gen 3", "pad 4", "", 1);
}

}  // namespace
