// translate and overlay through pipe: tables, zones and pairs of ranges;
// records laid over each other from several inputs; the refusals.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/stage_table.h"

namespace {

using ductest::NetRun;
using ductest::RunNet;

TEST(TranslateStage, TablesZonesAndPairs)
{
    stagetable::CheckRecords("translate", {
        {"", {"abc XYZ 1!"}, {"ABC XYZ 1!"}},
        {"LOWER", {"AbC xyz"}, {"abc xyz"}},
        {"a-c x", {"abcd"}, {"xxxd"}},
        {"a-b x-z", {"abcd"}, {"xycd"}},
        {"a-c x-z", {"abcd"}, {"xyzd"}},
        {"UPPER a b", {"abcz"}, {"bBCZ"}},
        {"1-3", {"abcdef"}, {"ABCdef"}},
        {"(1-3 -2;-1)", {"abcdefg"}, {"ABCdeFG"}},
        {"W 2 LOWER", {"AB CD EF"}, {"AB cd EF"}},
        {"WS /;/ W 2", {"a b;c d;e"}, {"a b;C D;e"}},
        {"(WS /;/ W2 W3)", {"a;b;c"}, {"a;B;C"}},
        {"FS /,/ F2", {"a,b,c"}, {"a,B,c"}},
        {"F2", {"a b c"}, {"a B c"}},
        {"SPACE _", {"a b c"}, {"a_b_c"}},
        {"x61-x63 x41", {"abcd"}, {"AAAd"}},
        {"5-9", {"abc"}, {"abc"}},
        {"FIELDSEPARATOR x3B F2", {"a;b;c"}, {"a;B;c"}},
        {"wordsep SPACE W2", {"a;b c;d"}, {"a;b C;D"}},
    });
    NetRun names = RunNet("< in0 | xlate | trans LOWER | > out0", {ductest::Records{"Ab"}}, 1);
    EXPECT_EQ(ductest::Records({"ab"}), names.out[0]) << names.err;
}

TEST(TranslateStage, EveryByteThroughItsOwnEntry)
{
    // A range that wraps past code 255 goes on at code 1: every character it
    // names is translated; a NUL byte stays as it is.
    const std::string record = std::string("\xfe\xff\x01\x02", 4) + std::string(1, '\0') + "\x80";
    NetRun n = RunNet("< in0 | translate xFE.4 x2A x80 x2B | > out0", {{record}}, 1);
    EXPECT_EQ(0, n.rc) << n.err;
    EXPECT_EQ(ductest::Records({std::string("****") + std::string(1, '\0') + "+"}), n.out[0]);
}

TEST(TranslateStage, RefusedOperands)
{
    stagetable::CheckRefusals("translate", {
        {"0-5", 2051, "2051"}, {"(abc)", 2009, "2009"}, {"()", 2009, "2009"}, {"(1-3", 2015, "2015"},
        {"a", 2035, "2035"},   {"WS", 2019, "2019"},    {"W", 2020, "2020"},  {"W x", 2009, "2009"},
        {"2147483000.1000", 2025, "2025"}, {"(2147483000.1000)", 2025, "2025"}, {"FS //", 2023, "2023"},
    });
}

TEST(OverlayStage, RecordsLaidOverEachOther)
{
    struct Case {
        const char* operands;
        ductest::Records in0;
        ductest::Records in1;
        ductest::Records output;
    } cases[] = {
        {"", {"ab  e"}, {"xyzwv"}, {"abzwe"}},
        {"", {"ab"}, {"xyzw"}, {"abzw"}},
        {"", {"a  d"}, {"xy"}, {"ay d"}},
        {"X2E", {"a.c"}, {"xyz"}, {"ayc"}},
        {"SPACE", {"a c"}, {"xyz"}, {"ayc"}},
        // An input that ends early stops contributing.
        {"", {"1 ", "2 ", "3 "}, {"xa"}, {"1a", "2 ", "3 "}},
    };
    for (const Case& c : cases) {
        NetRun n = RunNet("(end ~) < in0 | o: overlay " + std::string(c.operands) + " | > out0 ~ < in1 | o:",
                       {c.in0, c.in1}, 1);
        EXPECT_EQ(0, n.rc) << c.operands << ": " << n.err;
        EXPECT_EQ(c.output, n.out[0]) << c.operands << " on " << c.in0.front() << " / " << c.in1.front();
    }
}

TEST(OverlayStage, ThreeInputsInStreamOrder)
{
    NetRun n = RunNet("(end ~) < in0 | o: over | > out0 ~ < in1 | o: ~ < in2 | o:", 
                      {{"a   "}, {" b  "}, {"xxcd"}}, 1);
    EXPECT_EQ(0, n.rc) << n.err;
    EXPECT_EQ(ductest::Records({"abcd"}), n.out[0]);
}

TEST(OverlayStage, RefusedOperands)
{
    NetRun n = RunNet("(end ~) < in0 | o: overlay SPACE extra | > out0 ~ < in1 | o:", {{"a"}, {"b"}}, 1);
    EXPECT_TRUE(ductest::Has(n.err, "2033") && ductest::Has(n.err, "extra")) << n.err;
}

}  // namespace
