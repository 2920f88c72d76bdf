// The operand services for words and numbers. A service moves the caller's
// parse position only when it succeeds; numbers are read in two steps, the
// text first (which moves the position), then the conversion (which does not).
#include <cassert>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <locale.h>

#include "engine/asciicase.h"
#include "engine/operands.h"
#include "engine/operandscan.h"
#include "engine/stagemanager.h"

namespace {

using operandscan::InSet;
using operandscan::SkipSet;

// Conversions never follow the user's locale: "1,5" is no number anywhere.
locale_t CLocale()
{
    static const locale_t c = [] {
        locale_t made = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        return made != static_cast<locale_t>(nullptr) ? made : LC_GLOBAL_LOCALE;
    }();
    return c;
}

}  // namespace

bool CStageManager::TakeToken(const std::string& text, size_t* position, std::string* out)
{
    out->clear();
    size_t p = *position;
    const size_t size = text.size();
    while (p < size && IsAsciiSpace(text[p]))
        ++p;
    *position = p;
    if (p >= size)
        return false;
    size_t begin = p;
    while (p < size && !IsAsciiSpace(text[p]))
        ++p;
    out->assign(text, begin, p - begin);
    while (p < size && IsAsciiSpace(text[p]))
        ++p;
    *position = p;
    return true;
}

bool CStageManager::NextWord(SWordArg* arg)
{
    assert(arg->m_cursor != nullptr && *arg->m_cursor != nullptr && arg->m_out != nullptr);
    arg->m_out->clear();
    const char* p = *arg->m_cursor;
    if (*p == '\0')
        return false;
    if (arg->m_skipLeading) {
        p = SkipSet(p, arg->m_leading);
        *arg->m_cursor = p;
        if (*p == '\0')
            return false;
    }
    const char* begin = p;
    while (*p != '\0' && !InSet(arg->m_trailing, *p))
        ++p;
    arg->m_out->assign(begin, static_cast<size_t>(p - begin));
    if (arg->m_skipTrailing)
        p = SkipSet(p, arg->m_trailing);
    *arg->m_cursor = p;
    return true;
}

bool CStageManager::NextToken(const char** position, std::string* out)
{
    assert(position != nullptr && *position != nullptr && out != nullptr);
    out->clear();
    const char* p = *position;
    if (*p == '\0')
        return false;
    while (*p != '\0' && IsAsciiSpace(*p))
        ++p;
    *position = p;
    if (*p == '\0')
        return false;
    const char* begin = p;
    while (*p != '\0' && !IsAsciiSpace(*p))
        ++p;
    out->assign(begin, static_cast<size_t>(p - begin));
    while (*p != '\0' && IsAsciiSpace(*p))
        ++p;
    *position = p;
    return true;
}

bool CStageManager::GetIntegerText(SIntegerArg* arg)
{
    assert(arg->m_cursor != nullptr && *arg->m_cursor != nullptr && arg->m_out != nullptr);
    std::string& out = *arg->m_out;
    out.clear();
    const char* p = operandscan::StartRequest(*this, arg, arg->m_report ? (arg->m_signed ? 2020 : 2060) : 0);
    if (p == nullptr)
        return false;
    const char* start = p;
    if (*p == '-') {
        out += '-';
        ++p;
    }
    if (!IsAsciiDigit(*p)) {
        if (arg->m_report)
            StageMessage(arg->m_stage, arg->m_signed ? 2009 : 2061, MSG_ERROR, start);
        arg->m_code = ARG_INVALID;
        return false;
    }
    // Stray characters after the first digit are copied: the conversion names them.
    const char* begin = p;
    while (*p != '\0' && !InSet(arg->m_trailing, *p))
        ++p;
    out.append(begin, static_cast<size_t>(p - begin));
    if (*p == '.' && !arg->m_allowPoint && !arg->m_report) {
        arg->m_code = ARG_INVALID;
        return false;
    }
    if (arg->m_skipTrailing)
        p = SkipSet(p, arg->m_trailing);
    *arg->m_cursor = p;
    arg->m_code = ARG_ACCEPTED;
    return true;
}

bool CStageManager::ConvertInteger(SIntegerArg* arg)
{
    assert(arg->m_out != nullptr);
    const std::string& text = *arg->m_out;
    const bool negative = !text.empty() && text[0] == '-';
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    long long value = strtoll_l(begin, &end, 10, CLocale());
    const bool rangeError = errno == ERANGE;
    // No number at all, or anything after it (an embedded NUL included).
    if (end == begin || end != begin + text.size()) {
        if (arg->m_report)
            StageMessage(arg->m_stage, arg->m_signed ? 2024 : 2062, MSG_ERROR, text.c_str());
        arg->m_code = ARG_INVALID;
        return false;
    }
    // long long is wider than the 32-bit operand: its range is checked here.
    bool outOfRange = rangeError || value < INT_MIN || value > INT_MAX;
    if (!outOfRange) {
        const int n = static_cast<int>(value);
        if (!negative)
            outOfRange = n < arg->m_minPositive || n > arg->m_maxPositive;
        else
            outOfRange = !arg->m_signed || n < arg->m_minNegative || n > arg->m_maxNegative;
    }
    if (outOfRange) {
        if (arg->m_signed)
            StageMessage(arg->m_stage, 2051, MSG_ERROR, text.c_str(), static_cast<long>(arg->m_minNegative), -1L,
                         static_cast<long>(arg->m_minPositive), static_cast<long>(arg->m_maxPositive));
        else
            StageMessage(arg->m_stage, 2052, MSG_ERROR, text.c_str(), static_cast<long>(arg->m_minPositive),
                         static_cast<long>(arg->m_maxPositive));
        arg->m_code = ARG_OUT_OF_RANGE;
        return false;
    }
    arg->m_value = static_cast<int>(value);
    arg->m_code = ARG_ACCEPTED;
    return true;
}

bool CStageManager::GetFloatText(SFloatArg* arg)
{
    assert(arg->m_cursor != nullptr && *arg->m_cursor != nullptr && arg->m_out != nullptr);
    std::string& out = *arg->m_out;
    out.clear();
    const char* p = operandscan::StartRequest(*this, arg, 2031);
    if (p == nullptr)
        return false;
    const char* begin = p;
    while (*p != '\0' && !InSet(arg->m_trailing, *p))
        ++p;
    out.assign(begin, static_cast<size_t>(p - begin));
    if (out.empty()) {
        arg->m_code = ARG_INVALID;
        StageMessage(arg->m_stage, 2032, MSG_ERROR, p);
        return false;
    }
    // Only digits, signs, points and exponent letters; a point follows a digit
    // and the text ends in a digit, so ".5", "1." and "1e" are refused here.
    bool wellFormed = IsAsciiDigit(out.back());
    for (size_t i = 0; wellFormed && i < out.size(); ++i) {
        const char c = out[i];
        if (c == '.')
            wellFormed = i > 0 && IsAsciiDigit(out[i - 1]);
        else
            wellFormed = IsAsciiDigit(c) || c == '-' || c == '+' || c == 'e' || c == 'E';
    }
    if (!wellFormed) {
        StageMessage(arg->m_stage, 2032, MSG_ERROR, out.c_str());
        arg->m_code = ARG_INVALID;
        return false;
    }
    if (arg->m_skipTrailing)
        p = SkipSet(p, arg->m_trailing);
    *arg->m_cursor = p;
    arg->m_code = ARG_ACCEPTED;
    return true;
}

bool CStageManager::ConvertFloat(SFloatArg* arg)
{
    assert(arg->m_out != nullptr);
    const std::string& text = *arg->m_out;
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    double value = strtod_l(begin, &end, CLocale());
    const bool rangeError = errno == ERANGE;
    if (end == begin || end != begin + text.size()) {
        StageMessage(arg->m_stage, 2032, MSG_ERROR, text.c_str());
        arg->m_code = ARG_INVALID;
        return false;
    }
    // Written so that a NaN is out of range too.
    const bool within = value >= arg->m_min && value <= arg->m_max;
    if (rangeError || value == HUGE_VAL || value == -HUGE_VAL || !within) {
        StageMessage(arg->m_stage, 2042, MSG_ERROR, text.c_str(), arg->m_min, arg->m_max);
        arg->m_code = ARG_OUT_OF_RANGE;
        return false;
    }
    arg->m_value = value;
    arg->m_code = ARG_ACCEPTED;
    return true;
}
