#pragma once
// Tables of cases for the stages that route each record of a file to their
// primary or secondary output, with what each output received captured in
// a file of its own (records '|'-separated, "" being no record at all).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/network_run.h"
#include "tests/harness/pipe_runner.h"

namespace routed {

struct Case {
    const char* stage;  // the stage with its operands
    const char* records;
    const char* primary;
    const char* secondary;
};

// The stage on the records of in0, its outputs written to out0 and out1.
inline void CheckCases(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stage) + " on " + c.records);
        // '~' ends a pipeline: '?' is a pattern character.
        nettest::Net n =
            nettest::RunNet(std::string("(end ~) < in0 | l: ") + c.stage + " | > out0 ~ l: | > out1", {c.records}, 2);
        EXPECT_EQ(0, n.rc) << n.err;
        EXPECT_EQ(c.primary, n.out[0]);
        EXPECT_EQ(c.secondary, n.out[1]);
    }
}

struct Refusal {
    const char* stage;
    long long rc;
    const char* message;  // after "Type(<stage's type>): "
};

// Each stage is refused before it reads a record: nothing is written.
inline void CheckRefusals(const char* type, const std::vector<Refusal>& cases)
{
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.stage);
        ductest::Sandbox box;
        box.WriteFile("in.txt", "a\n");
        const ductest::PipeRun run = ductest::RunPipe(box, std::string("< in.txt | ") + c.stage + " | sink FILE out");
        EXPECT_EQ(c.rc, run.rc) << run.result.err;
        EXPECT_TRUE(ductest::Has(run.result.err, std::string("Type(") + type + "): " + c.message)) << run.result.err;
        EXPECT_FALSE(box.Exists("out"));
    }
}

}  // namespace routed
