#pragma once
// Runs one pipeline network whose inputs are files in0, in1, ... and whose
// outputs are files out0, out1, ...; records are written '|'-separated in
// the test tables, "" being no record at all.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/harness/pipe_runner.h"

namespace nettest {

inline std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> records;
    size_t start = 0;
    for (;;) {
        const size_t bar = text.find('|', start);
        records.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            return records;
        start = bar + 1;
    }
}

// Files hold one record per line, a line end between two records.
inline std::string FileOf(const std::string& records)
{
    std::string file = records;
    for (char& c : file)
        if (c == '|')
            c = '\n';
    return file;
}

struct Net {
    ductest::PipeRun run;
    // Records of out0, out1, ... '|'-joined; "" also when the file was not
    // written (a sink that got no record makes none).
    std::map<int, std::string> out;
    std::string err;
    long long rc = -1;
};

// `spec` names the files in0.. and out0..; `inputs` are the records of in0, in1, ...
inline Net RunNet(const std::string& spec, const std::vector<std::string>& inputs, int outputs)
{
    ductest::Sandbox box;
    for (size_t i = 0; i < inputs.size(); ++i)
        box.WriteFile("in" + std::to_string(i), FileOf(inputs[i]));
    Net net;
    net.run = ductest::RunPipe(box, spec);
    net.rc = net.run.rc;
    net.err = net.run.result.err;
    for (int i = 0; i < outputs; ++i) {
        const std::string name = "out" + std::to_string(i);
        if (!box.Exists(name)) {
            net.out[i] = "";
            continue;
        }
        std::string joined = box.ReadFile(name);
        // Every record is a line: the last line feed ends the last record.
        if (!joined.empty() && joined.back() == '\n')
            joined.pop_back();
        for (char& c : joined)
            if (c == '\n')
                c = '|';
        net.out[i] = joined;
    }
    return net;
}

// One stage between a file and a file: its operands, the records in, the
// records out.
struct SOneWayCase {
    const char* operands;
    const char* records;
    const char* output;
};

inline void CheckOneWay(const std::string& stage, std::initializer_list<SOneWayCase> cases)
{
    for (const SOneWayCase& c : cases) {
        SCOPED_TRACE(stage + " " + c.operands + " on " + c.records);
        Net n = RunNet("< in0 | " + stage + " " + c.operands + " | > out0", {c.records}, 1);
        EXPECT_EQ(0, n.rc) << n.err;
        EXPECT_EQ(c.output, n.out[0]);
    }
}

// Operands the stage refuses, each with the number of its message.
struct SRefusal {
    const char* operands;
    const char* message;
};

inline void CheckRefusals(const std::string& stage, std::initializer_list<SRefusal> cases)
{
    for (const SRefusal& c : cases) {
        SCOPED_TRACE(stage + " " + c.operands);
        Net n = RunNet("< in0 | " + stage + " " + c.operands + " | > out0", {"a"}, 1);
        EXPECT_NE(0, n.rc);
        EXPECT_TRUE(ductest::Has(n.err, c.message)) << n.err;
    }
}

}  // namespace nettest
