#pragma once
// printf-style formatting into counted strings, and system error texts.
#include <cstdarg>
#include <string>

namespace port {

// Never pass outside text (a record, an operand) as the format.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* format, va_list args);

// The system's text for an errno value, on one line.
std::string ErrorText(int error);

}  // namespace port
