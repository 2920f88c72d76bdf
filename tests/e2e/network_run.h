#pragma once
// Runs one pipeline network whose inputs are files in0, in1, ... and whose
// outputs are files out0, out1, ...; records are written '|'-separated in
// the test tables, "" being no record at all.
#include <map>
#include <string>
#include <vector>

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
        for (char& c : joined)
            if (c == '\n')
                c = '|';
        net.out[i] = joined;
    }
    return net;
}

}  // namespace nettest
