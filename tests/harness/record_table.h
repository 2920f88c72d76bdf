#pragma once
// One stage run on a list of records, for the tables of the stage tests:
// the records come from a file, and what each output gets is caught by a
// sink, one record a line.
#include <string>
#include <vector>

#include "tests/harness/pipe_runner.h"

namespace ductest {

struct StageRun {
    PipeRun run;
    std::vector<std::string> out0;  // the records on the primary output
    std::vector<std::string> out1;  // those on the secondary output, when it was connected
};

// `stage` is the stage with its operands; `secondary` connects its
// secondary output too. The pipeline ends with '~', so the operands may
// use '?' and '!' but not '~', '|' or a single quote.
StageRun RunOnRecords(const std::string& stage, const std::vector<std::string>& records, bool secondary = false);

}  // namespace ductest
