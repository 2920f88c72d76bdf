#include "Pipe/wholenumber.h"

#include <string>

namespace host {
namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

bool ToWholeNumber32(std::string_view text, int32_t& value)
{
    size_t i = 0, end = text.size();
    while (i < end && IsBlank(text[i]))
        ++i;
    while (end > i && IsBlank(text[end - 1]))
        --end;
    bool negative = false;
    if (i < end && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
        while (i < end && IsBlank(text[i]))
            ++i;
    }
    // The digits without the point; `scale` counts the digits after it.
    std::string digits;
    long scale = 0;
    bool point = false, any = false;
    for (; i < end && (IsDigit(text[i]) || (text[i] == '.' && !point)); ++i) {
        if (text[i] == '.') {
            point = true;
            continue;
        }
        any = true;
        digits += text[i];
        if (point)
            ++scale;
    }
    if (!any)
        return false;
    long exponent = 0;
    if (i < end && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < end && (text[i] == '+' || text[i] == '-'))
            expNegative = text[i++] == '-';
        if (i == end)
            return false;
        for (; i < end && IsDigit(text[i]); ++i) {
            if (exponent < 100000000)
                exponent = exponent * 10 + (text[i] - '0');
        }
        if (expNegative)
            exponent = -exponent;
    }
    if (i != end)
        return false;

    size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) {
        value = 0;
        return true;
    }
    digits.erase(0, first);
    long shift = exponent - scale;  // value = digits * 10^shift
    if (shift < 0) {
        size_t drop = static_cast<size_t>(-shift);
        if (drop >= digits.size())
            return false;  // a nonzero value below 1 in magnitude
        if (digits.find_first_not_of('0', digits.size() - drop) != std::string::npos)
            return false;
        digits.resize(digits.size() - drop);
    } else {
        if (static_cast<long>(digits.size()) + shift > 10)
            return false;
        digits.append(static_cast<size_t>(shift), '0');
    }
    if (digits.size() > 10)
        return false;
    int64_t magnitude = 0;
    for (char c : digits)
        magnitude = magnitude * 10 + (c - '0');
    int64_t result = negative ? -magnitude : magnitude;
    if (result < INT32_MIN || result > INT32_MAX)
        return false;
    value = static_cast<int32_t>(result);
    return true;
}

}  // namespace host
