#include "tests/harness/record_table.h"

namespace ductest {

namespace {

// The program quotes the specification in single quotes.
std::string Quoted(const std::string& spec)
{
    std::string out;
    for (char c : spec)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out;
}

}  // namespace

NetRun RunNet(const std::string& spec, const std::vector<Records>& inputs, int outputs)
{
    Sandbox box;
    for (size_t i = 0; i < inputs.size(); ++i) {
        std::string file;
        for (const std::string& record : inputs[i])
            file += record + "\n";
        box.WriteFile("in" + std::to_string(i), file);
    }
    NetRun net;
    net.run = RunPipe(box, Quoted(spec));
    net.rc = net.run.rc;
    net.err = net.run.result.err;
    net.out.resize(static_cast<size_t>(outputs));
    for (int i = 0; i < outputs; ++i) {
        const std::string name = "out" + std::to_string(i);
        if (box.Exists(name))
            net.out[static_cast<size_t>(i)] = Lines(box.ReadFile(name));
    }
    return net;
}

NetRun RunStage(const std::string& stage, const Records& records, bool secondary)
{
    std::string spec = "(end ~) < in0 | s: " + stage + " | > out0";
    if (secondary)
        spec += " ~ s: | > out1";
    return RunNet(spec, {records}, secondary ? 2 : 1);
}

}  // namespace ductest
