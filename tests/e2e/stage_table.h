#pragma once
// The tables of the stage tests: a stage's operands, the records it reads
// and those it writes, on one output or routed to two; and the refusals,
// each with its return code and message.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "tests/harness/pipe_runner.h"
#include "tests/harness/record_table.h"

namespace stagetable {

using ductest::Records;

struct RecordCase {
    const char* operands;
    Records in;
    Records out;  // on the primary output
};

// The stage with each case's operands on its records, its primary output
// into a file.
inline void CheckRecords(const std::string& stage, const std::vector<RecordCase>& cases)
{
    for (const RecordCase& c : cases) {
        const std::string call = stage + " " + c.operands;
        SCOPED_TRACE(call);
        ductest::NetRun r = ductest::RunStage(call, c.in);
        EXPECT_EQ(0, r.rc) << r.err;
        EXPECT_EQ(c.out, r.out[0]);
    }
}

struct RoutedCase {
    const char* stage;  // the stage with its operands
    Records in;
    Records primary;
    Records secondary;
};

// For the stages that route each record to their primary or secondary
// output: what each output received.
inline void CheckRouted(const std::vector<RoutedCase>& cases)
{
    for (const RoutedCase& c : cases) {
        SCOPED_TRACE(c.stage);
        ductest::NetRun r = ductest::RunStage(c.stage, c.in, true);
        EXPECT_EQ(0, r.rc) << r.err;
        EXPECT_EQ(c.primary, r.out[0]);
        EXPECT_EQ(c.secondary, r.out[1]);
    }
}

struct RefusalCase {
    const char* operands;
    long long rc;
    const char* message;  // the start of the message, after the stage's name
};

// Each is refused before a record moves, with its message for the stage.
inline void CheckRefusals(const std::string& stage, const std::vector<RefusalCase>& cases)
{
    std::string type;
    for (char c : stage)
        type += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const RefusalCase& c : cases) {
        const std::string call = stage + " " + c.operands;
        SCOPED_TRACE(call);
        ductest::NetRun r = ductest::RunStage(call, {"abc", "d"});
        EXPECT_EQ(c.rc, r.rc) << r.err;
        EXPECT_TRUE(ductest::Has(r.err, "PIPE: Pipe(0),Stage(1),Type(" + type + "): " + c.message)) << r.err;
        EXPECT_EQ(Records(), r.out[0]);
    }
}

}  // namespace stagetable

namespace stagetable {

// `source` (a gen stage) writes through the stage to a reader that does
// `actions` and then severs its input while the stage's next write is
// offered. The stage ends on record `last` (its writer sees it taken, or
// released, when the stage ends) and takes none after it.
inline void CheckEndsOnRefusedWrite(const std::string& source, const std::string& stage, const std::string& actions,
                                    int last)
{
    SCOPED_TRACE(stage);
    ductest::Sandbox box;
    ductest::PipeRun run = ductest::RunPipe(
        box, source + " LOG log | " + stage + " | script LOG log ; " + actions + "waitin 0 ; severin 0");
    EXPECT_EQ(0, run.rc) << run.result.err;
    const std::string log = box.ReadFile("log");
    EXPECT_TRUE(ductest::Has(log, "gen done " + std::to_string(last) + "\n")) << log;
    EXPECT_TRUE(ductest::Has(log, "gen refused " + std::to_string(last + 1) + "\n")) << log;
    EXPECT_FALSE(ductest::Has(log, "gen done " + std::to_string(last + 1) + "\n")) << log;
}

}  // namespace stagetable

namespace stagetable {

// `source` (a gen stage) writes through the stage to a pass-through that
// logs each peek and release; `expected` is a run of the joint log.
inline void CheckCallOrder(const std::string& source, const std::string& stage, const std::string& expected)
{
    SCOPED_TRACE(stage);
    ductest::Sandbox box;
    ductest::PipeRun run = ductest::RunPipe(box, source + " LOG log | " + stage + " | pass LOG log | sink");
    EXPECT_EQ(0, run.rc) << run.result.err;
    EXPECT_TRUE(ductest::Has(box.ReadFile("log"), expected)) << box.ReadFile("log");
}

}  // namespace stagetable
