#pragma once
// A table of pipelines whose stage refuses to run: each gives its numbered
// message, as the command's return code and in the console text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/pipe_runner.h"

namespace ductest {

struct Refusal {
    std::string operands;  // put between the pipeline's head and tail
    int rc;
    std::string text;      // a part of the message
};

// Runs `head + operands + tail` for each case; `type` names the stage as the
// message does ("Type(SORT)").
inline void CheckRefusals(const std::string& head, const std::string& tail, const std::string& type,
                          const std::vector<Refusal>& cases)
{
    for (const Refusal& c : cases) {
        const std::string pipeline = head + c.operands + tail;
        SCOPED_TRACE(pipeline);
        Sandbox box;
        PipeRun run = RunPipe(box, pipeline);
        EXPECT_EQ(c.rc, run.rc) << run.result.err;
        EXPECT_TRUE(Has(run.result.err, c.text)) << run.result.err;
        EXPECT_TRUE(Has(run.result.err, type)) << run.result.err;
    }
}

}  // namespace ductest
