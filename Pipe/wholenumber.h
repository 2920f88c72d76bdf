#pragma once
// The exit code a program's result gives.
#include <cstdint>
#include <string_view>

namespace host {

// True when the text is a REXX number (blanks around it and after a sign
// allowed, decimal point, exponent) whose value is whole and fits a signed
// 32-bit integer; the value is then stored.
bool ToWholeNumber32(std::string_view text, int32_t& value);

}  // namespace host
