#pragma once
// Reading the interpreter's error lines and building the report of a
// condition that ended a program.
#include <string>
#include <string_view>
#include <vector>

namespace host {

// What a line that the interpreter hands to the trace output is.
enum class TraceLineKind {
    Ordinary,     // trace output of a running program
    Traceback,    // "    6 +++ clause": a clause of an error's traceback
    ErrorHead,    // "Error 40 running "file", line 6: text"
    ErrorDetail,  // "Error 40.1: text"
};

TraceLineKind ClassifyTraceLine(std::string_view line);

// The parts of an ErrorHead line. A parse error names no line: line 0.
struct ErrorHead {
    int code = 0;
    std::string program;
    int line = 0;
    std::string text;
};

bool ParseErrorHead(std::string_view line, ErrorHead& head);

// The clause line number of an Ordinary "    6 *-* clause" trace line.
bool ParseTracedClauseLine(std::string_view line, int& number);

// The condition as the report shows it.
struct ConditionReport {
    std::string name;
    std::string program;
    int line = 0;
    int code = 0;
    std::string message;
};

// The report for a condition text the command environment recorded (error
// 4900): a text beginning "PIPEERROREXIT:" (in any case) is a "PIPE error"
// with the prefix removed; any other is a SYNTAX condition.
ConditionReport RecordedConditionReport(const std::string& text, const std::string& program, int line);

// "%s condition raised in: '%s', line: %d, Code: %d.\n%s."
std::string FormatConditionReport(const ConditionReport& report);

}  // namespace host
