#include "Pipe/conditionreport.h"

#include <cstdlib>

#include "port/text.h"

namespace host {
namespace {

constexpr std::string_view kPipeErrorPrefix = "PIPEERROREXIT:";

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads a decimal number at `pos`; false when there is none.
bool ReadNumber(std::string_view s, size_t& pos, int& value)
{
    size_t start = pos;
    long v = 0;
    while (pos < s.size() && IsDigit(s[pos])) {
        if (v < 100000000)
            v = v * 10 + (s[pos] - '0');
        ++pos;
    }
    value = static_cast<int>(v);
    return pos > start;
}

// "   6 " followed by `marker`.
bool NumberedClause(std::string_view line, std::string_view marker, int& number)
{
    size_t pos = 0;
    while (pos < line.size() && line[pos] == ' ')
        ++pos;
    if (!ReadNumber(line, pos, number))
        return false;
    return line.substr(pos, marker.size() + 1) == std::string(" ") + std::string(marker);
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

}  // namespace

TraceLineKind ClassifyTraceLine(std::string_view line)
{
    int number = 0;
    if (NumberedClause(line, "+++", number))
        return TraceLineKind::Traceback;
    if (line.substr(0, 6) == "Error ") {
        size_t pos = 6;
        int code = 0;
        if (ReadNumber(line, pos, code)) {
            if (line.substr(pos, 9) == " running ")
                return TraceLineKind::ErrorHead;
            int sub = 0;
            if (pos < line.size() && line[pos] == '.' && ReadNumber(line, ++pos, sub) &&
                line.substr(pos, 1) == ":")
                return TraceLineKind::ErrorDetail;
        }
    }
    return TraceLineKind::Ordinary;
}

bool ParseErrorHead(std::string_view line, ErrorHead& head)
{
    if (line.substr(0, 6) != "Error ")
        return false;
    size_t pos = 6;
    if (!ReadNumber(line, pos, head.code) || line.substr(pos, 10) != " running \"")
        return false;
    pos += 10;
    // The file name ends at the last '"' before the line part or the colon.
    size_t linePart = line.find("\", line ", pos);
    size_t colonPart = line.find("\": ", pos);
    if (linePart != std::string_view::npos && (colonPart == std::string_view::npos || linePart < colonPart)) {
        head.program = std::string(line.substr(pos, linePart - pos));
        pos = linePart + 8;
        if (!ReadNumber(line, pos, head.line) || line.substr(pos, 2) != ": ")
            return false;
        head.text = std::string(line.substr(pos + 2));
        return true;
    }
    if (colonPart == std::string_view::npos)
        return false;
    head.program = std::string(line.substr(pos, colonPart - pos));
    head.line = 0;
    head.text = std::string(line.substr(colonPart + 3));
    return true;
}

bool ParseTracedClauseLine(std::string_view line, int& number)
{
    return NumberedClause(line, "*-*", number);
}

ConditionReport RecordedConditionReport(const std::string& text, const std::string& program, int line)
{
    ConditionReport report;
    report.program = program;
    report.line = line;
    report.code = 4900;
    if (text.size() >= kPipeErrorPrefix.size() &&
        EqualNoCase(std::string_view(text).substr(0, kPipeErrorPrefix.size()), kPipeErrorPrefix)) {
        report.name = "PIPE error";
        report.message = text.substr(kPipeErrorPrefix.size());
    } else {
        report.name = "SYNTAX";
        report.message = text;
    }
    return report;
}

std::string FormatConditionReport(const ConditionReport& report)
{
    return port::Format("%s condition raised in: '%s', line: %d, Code: %d.\n%s.", report.name.c_str(),
                        report.program.c_str(), report.line, report.code, report.message.c_str());
}

}  // namespace host
