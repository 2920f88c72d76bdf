#pragma once
// Records in and out of a stage under test: an input file that "<" reads
// back as exactly these records, and the records a "sink FILE" stage kept.
#include <string>
#include <vector>

#include "tests/harness/pipe_runner.h"

namespace ductest {

using Records = std::vector<std::string>;

// One record a line; no line end after the last, which "<" would read as
// one more, empty, record. A lone empty record is a lone line end.
inline void WriteRecords(const Sandbox& box, const std::string& name, const Records& records)
{
    std::string text;
    for (size_t i = 0; i < records.size(); ++i)
        text += (i == 0 ? "" : "\n") + records[i];
    if (records.size() == 1 && records[0].empty())
        text = "\n";
    box.WriteFile(name, text);
}

// Each record a sink kept is followed by a line feed; no file is no record.
inline Records SinkRecords(const Sandbox& box, const std::string& name)
{
    Records records;
    if (!box.Exists(name))
        return records;
    const std::string text = box.ReadFile(name);
    size_t start = 0;
    for (size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1)
        records.push_back(text.substr(start, lf - start));
    return records;
}

}  // namespace ductest
