#pragma once
// The runner of the stage tables: a network reads its records from the files
// in0, in1, ... and writes them to out0, out1, ...; records are lists, each
// record a line of its file, so one empty record ({""}) is not the same as
// no record at all ({}).
#include <string>
#include <vector>

#include "tests/harness/pipe_runner.h"

namespace ductest {

using Records = std::vector<std::string>;

struct NetRun {
    PipeRun run;
    long long rc = -1;        // the command's return code
    std::string err;          // the messages
    std::vector<Records> out;  // the records of out0, out1, ...; none when a file was not written
};

// `spec` names the files in0.. and out0.. (written by `>` or `sink FILE`);
// inputs[i] are the records of in<i>.
NetRun RunNet(const std::string& spec, const std::vector<Records>& inputs, int outputs);

// One stage (the stage word and its operands) between in0 and out0, and its
// secondary output into out1 with `secondary`. The pipelines end with '~', so
// the operands may use '?' and '!' but not '~' or '|'.
NetRun RunStage(const std::string& stage, const Records& records, bool secondary = false);

}  // namespace ductest
