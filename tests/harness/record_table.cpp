#include "tests/harness/record_table.h"

namespace ductest {

StageRun RunOnRecords(const std::string& stage, const std::vector<std::string>& records, bool secondary)
{
    Sandbox box;
    std::string file;
    // Each record a line: an empty record is an empty line.
    for (const std::string& record : records)
        file += record + "\n";
    box.WriteFile("in", file);
    std::string pipeline = "(end ~) < in | s: " + stage + " | sink FILE out0";
    if (secondary)
        pipeline += " ~ s: | sink FILE out1";
    StageRun r;
    r.run = RunPipe(box, pipeline);
    if (box.Exists("out0"))
        r.out0 = Lines(box.ReadFile("out0"));
    if (secondary && box.Exists("out1"))
        r.out1 = Lines(box.ReadFile("out1"));
    return r;
}

}  // namespace ductest
