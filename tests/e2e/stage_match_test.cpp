// lookup and collate through pipe: every output mode with the records on
// all three outputs, keys with ranges and padding, NUL bytes in keys, the
// order errors and the refusals.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/stage_table.h"

namespace {

using ductest::NetRun;
using ductest::Records;
using ductest::RunNet;

// Input 0 and input 1 from in0 and in1, outputs 0 to 2 to files.
NetRun RunMatch(const std::string& stage, const std::string& operands, const Records& in0, const Records& in1)
{
    return RunNet("(end ~) < in0 | m: " + stage + " " + operands + " | > out0 ~ < in1 | m: | > out1 ~ m: | > out2",
                  {in0, in1}, 3);
}

struct Case {
    const char* operands;
    Records in0;
    Records in1;
    Records out0;
    Records out1;
    Records out2;
};

void CheckCases(const std::string& stage, std::initializer_list<Case> cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(stage + " " + c.operands);
        NetRun n = RunMatch(stage, c.operands, c.in0, c.in1);
        EXPECT_EQ(0, n.rc) << n.err;
        EXPECT_EQ(c.out0, n.out[0]);
        EXPECT_EQ(c.out1, n.out[1]);
        EXPECT_EQ(c.out2, n.out[2]);
    }
}

TEST(LookupStage, OutputModes)
{
    // Details on input 0, masters on input 1.
    CheckCases("lookup", {
        {"", {"E", "B", "A", "E"}, {"A", "E"}, {"E", "E", "A", "A", "E", "E"}, {"B"}, {}},
        {"", {"A", "A", "B"}, {"A", "C"}, {"A", "A", "A"}, {"B"}, {"C"}},
        {"COUNT", {"E", "B", "A", "E"}, {"A", "E"}, {"E", "E", "A", "A", "E", "E"}, {"B"}, {"         1 A", "         2 E"}},
        {"MASTER", {"A", "A", "C"}, {"A", "C", "D"}, {"A", "C"}, {}, {"D"}},
        {"DETAILS", {"A1", "A2", "B1"}, {"A", "C"}, {}, {"A1", "A2", "B1"}, {"A", "C"}},
        {"1 DETAILS", {"A1", "A2", "B1"}, {"A", "C"}, {"A1", "A2"}, {"B1"}, {"C"}},
        {"1 DETAILS MASTER", {"A1", "A2"}, {"A"}, {"A1", "A2", "A"}, {}, {}},
        {"1 DETAILS MASTER BOTH", {"A1", "A2"}, {"A"}, {"A1", "A", "A2", "A"}, {}, {}},
        {"1 MASTER DETAILS BOTH", {"A1", "A2"}, {"A"}, {"A", "A1", "A", "A2"}, {}, {}},
        {"1 DETAILS MASTER", {"A1", "B1", "X", "Y"}, {"A", "B"}, {"A1", "A", "B1", "B"}, {"X", "Y"}, {}},
        // Duplicate masters: the first one is kept and counted.
        {"COUNT", {"A"}, {"A", "A"}, {"A", "A"}, {}, {"         1 A"}},
        // Separate key ranges for details and masters.
        {"1-1 3-3", {"a1", "b2"}, {"xxa", "xxc"}, {"xxa", "a1"}, {"b2"}, {"xxc"}},
    });
}

TEST(LookupStage, KeysOverAllTheirBytes)
{
    // Keys that differ only after a NUL byte are different keys.
    const std::string a = std::string("k\0a", 3);
    const std::string b = std::string("k\0b", 3);
    NetRun n = RunMatch("lookup", "DETAILS", {b}, {a});
    EXPECT_EQ(0, n.rc) << n.err;
    EXPECT_EQ(Records(), n.out[0]);
    EXPECT_EQ(Records({b}), n.out[1]);
    EXPECT_EQ(Records({a}), n.out[2]);
}

TEST(LookupStage, PaddedKeys)
{
    CheckCases("lookup", {
        {"PAD SPACE DETAILS", {"ab ", "ab"}, {"ab"}, {"ab ", "ab"}, {}, {}},
        {"NOPAD DETAILS", {"ab ", "ab"}, {"ab"}, {"ab"}, {"ab "}, {}},
        {"PAD . 1-4 DETAILS", {"ab..", "ab.x"}, {"ab"}, {"ab.."}, {"ab.x"}, {}},
        {"COUNT PAD SPACE 1-3", {"a"}, {"a", "b"}, {"a", "a"}, {}, {"         1 a", "         0 b"}},
    });
}

TEST(LookupStage, MastersOutOfOrder)
{
    NetRun n = RunMatch("lookup", "", {"A"}, {"B", "A"});
    EXPECT_NE(0, n.rc);
    EXPECT_TRUE(ductest::Has(n.err, "2041") && ductest::Has(n.err, "MASTER KEY: 'A'")) << n.err;
    EXPECT_EQ(Records(), n.out[0]);
}

TEST(CollateStage, OutputModes)
{
    // Masters on input 0, details on input 1.
    CheckCases("collate", {
        {"", {"A", "B", "E"}, {"A", "A", "D", "E"}, {"A", "A", "A", "E", "E"}, {"B"}, {"D"}},
        {"MASTER", {"A", "B", "E"}, {"A", "A", "D", "E"}, {"A", "E"}, {"B"}, {"D"}},
        {"DETAILS", {"A", "B", "E"}, {"A", "A", "D", "E"}, {"A", "A", "E"}, {"B"}, {"D"}},
        {"DETAILS MASTER", {"A", "B", "E"}, {"A", "A", "D", "E"}, {"A", "A", "A", "E", "E"}, {"B"}, {"D"}},
        {"", {"A", "B"}, {}, {}, {"A", "B"}, {}},
        {"", {}, {"A", "B"}, {}, {}, {"A", "B"}},
        {"1 3", {"a", "b"}, {"xxa", "xxb", "xxc"}, {"a", "xxa", "b", "xxb"}, {}, {"xxc"}},
        {"PAD SPACE", {"ab"}, {"ab "}, {"ab", "ab "}, {}, {}},
        {"NOPAD", {"ab"}, {"ab "}, {}, {"ab"}, {"ab "}},
    });
}

TEST(CollateStage, PaddedOrderKeepsEveryDetail)
{
    // Under PAD the key ab\x01 goes before ab (padded: ab plus a blank); the
    // detail is out of order against the padded keys, not dropped silently.
    const std::string low = std::string("ab\x01", 3);
    NetRun n = RunMatch("collate", "PAD SPACE", {"ab"}, {"ab", low});
    EXPECT_TRUE(ductest::Has(n.err, "2041") && ductest::Has(n.err, "DETAIL")) << n.err;
}

TEST(CollateStage, KeysOutOfOrder)
{
    NetRun masters = RunMatch("collate", "", {"A", "A"}, {"A"});
    EXPECT_TRUE(ductest::Has(masters.err, "2041") && ductest::Has(masters.err, "MASTER KEY: 'A'")) << masters.err;
    NetRun details = RunMatch("collate", "", {"A", "B"}, {"B", "A"});
    EXPECT_TRUE(ductest::Has(details.err, "2041") && ductest::Has(details.err, "DETAIL KEY: 'A'")) << details.err;
    // Masters left over after the details ended are checked too.
    NetRun rest = RunMatch("collate", "", {"A", "C", "B"}, {"A"});
    EXPECT_TRUE(ductest::Has(rest.err, "2041") && ductest::Has(rest.err, "MASTER KEY: 'B'")) << rest.err;
}

TEST(MatchStages, RefusedOperands)
{
    struct Refusal {
        const char* stage;
        const char* operands;
        const char* message;
    } cases[] = {
        {"lookup", "1-3 MASTER DETAILS FOO", "2033"},
        {"lookup", "1-3 BOTH", "2034"},
        {"lookup", "MASTER BOTH", "2034"},
        {"lookup", "PAD", "2035"},
        {"lookup", "-1", "2034"},
        {"collate", "COUNT", "2034"},
        {"collate", "MASTER DETAILS BOTH", "2033"},
        {"collate", "DETAILS DETAILS", "2034"},
        {"collate", "1-3 4-5 6-7", "2034"},
    };
    for (const Refusal& c : cases) {
        NetRun n = RunMatch(c.stage, c.operands, {"a"}, {"a"});
        EXPECT_NE(0, n.rc) << c.stage << " " << c.operands;
        EXPECT_TRUE(ductest::Has(n.err, c.message)) << c.stage << " " << c.operands << ": " << n.err;
    }
}

}  // namespace
