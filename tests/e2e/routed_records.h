#pragma once
// Tables of cases for the stages that route each record of a file to their
// primary or secondary output: the records are read from a file, and what
// each output received is captured in a file of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/pipe_runner.h"

namespace routed {

// Records separated by '|' in the tables; "" between two bars is one empty
// record, and a table entry that is "" is no record at all.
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

// The file that holds the records of a table entry, a line each.
inline std::string FileOf(const std::string& records)
{
    if (records.empty())
        return "";
    std::string file;
    for (const std::string& record : Split(records))
        file += record + "\n";
    return file;
}

struct Routed {
    ductest::PipeRun run;
    std::string primary;    // "<none>" when the sink did not write its file
    std::string secondary;
};

// The input file of a table entry: a line end between two records and none
// after the last, which would start one more (empty) record.
inline std::string InputOf(const std::string& records)
{
    std::string file = FileOf(records);
    if (!file.empty())
        file.pop_back();
    return file;
}

// The stage on the records of in.txt, with both outputs connected to sinks.
inline Routed RunBoth(const std::string& stage, const std::string& records)
{
    ductest::Sandbox box;
    box.WriteFile("in.txt", InputOf(records));
    Routed r;
    // '~' ends a pipeline: '?' is a pattern character.
    r.run = ductest::RunPipe(box, "(end ~) < in.txt | l: " + stage + " | sink FILE out0 ~ l: | sink FILE out1");
    r.primary = box.Exists("out0") ? box.ReadFile("out0") : "<none>";
    r.secondary = box.Exists("out1") ? box.ReadFile("out1") : "<none>";
    return r;
}

struct Case {
    const char* stage;  // the stage with its operands
    const char* records;
    const char* primary;
    const char* secondary;
};

inline void CheckCases(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stage) + " on " + c.records);
        const Routed r = RunBoth(c.stage, c.records);
        EXPECT_EQ(0, r.run.rc) << r.run.result.err;
        EXPECT_EQ(FileOf(c.primary), r.primary);
        EXPECT_EQ(FileOf(c.secondary), r.secondary);
    }
}

struct Refusal {
    const char* stage;
    long long rc;
    const char* message;  // after "Type(<stage's type>): "
};

// Each stage is refused before it reads a record: the sink writes no file.
inline void CheckRefusals(const char* type, const std::vector<Refusal>& cases)
{
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.stage);
        ductest::Sandbox box;
        box.WriteFile("in.txt", "a\n");
        const ductest::PipeRun run = ductest::RunPipe(box, std::string("< in.txt | ") + c.stage + " | sink FILE out");
        EXPECT_EQ(c.rc, run.rc) << run.result.err;
        EXPECT_TRUE(ductest::Has(run.result.err, std::string("Type(") + type + "): " + c.message)) << run.result.err;
        EXPECT_FALSE(box.Exists("out"));
    }
}

}  // namespace routed
