#include "tests/harness/record_table.h"

namespace ductest {

StageRun RunOnRecords(const std::string& stage, const std::vector<std::string>& records, bool secondary)
{
    Sandbox box;
    std::string file;
    // A line end between records, none after the last: the file reader
    // sees one more record after a line end.
    for (size_t i = 0; i < records.size(); ++i)
        file += (i == 0 ? "" : "\n") + records[i];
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
