// The operand services for characters and strings. A hexchar is X or H and
// two hex digits per character, a binchar B and eight binary digits per
// character; any other first character delimits a string up to its next
// occurrence. The position moves only on success.
#include <algorithm>
#include <cassert>
#include <utility>

#include "engine/asciicase.h"
#include "engine/operands.h"
#include "engine/operandscan.h"
#include "engine/stagemanager.h"

namespace {

using operandscan::InSet;
using operandscan::SkipSet;
using operandscan::SpanUntil;

bool IsHexLetter(char c)
{
    return c == 'X' || c == 'x' || c == 'H' || c == 'h';
}

bool IsBinLetter(char c)
{
    return c == 'B' || c == 'b';
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The code after c in a character range: 255 is followed by 1, as the
// character of code 0 never belongs to one.
unsigned char NextInRange(unsigned char c)
{
    return c == 255 ? 1 : static_cast<unsigned char>(c + 1);
}

bool IsSpaceWord(std::string word)
{
    MakeUpperAscii(word);
    return word == "SPACE";
}

}  // namespace

bool CStageManager::HexcharsToString(SStringArg* arg)
{
    assert(arg->m_out != nullptr);
    const std::string& text = *arg->m_out;
    if (text.empty()) {
        if (arg->m_report)
            StageMessage(arg->m_stage, 2050, MSG_ERROR);
        arg->m_code = ARG_MISSING;
        return false;
    }
    std::string result;
    result.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = HexValue(text[i]);
        if (high < 0) {
            if (arg->m_report)
                StageMessage(arg->m_stage, 2043, MSG_ERROR, "hex", text.c_str());
            arg->m_code = ARG_NOT_HEX;
            return false;
        }
        if (i + 1 >= text.size()) {
            if (arg->m_report)
                StageMessage(arg->m_stage, 2038, MSG_ERROR, "hex", text.c_str(), 2);
            arg->m_code = ARG_WRONG_LENGTH;
            return false;
        }
        const int low = HexValue(text[i + 1]);
        if (low < 0) {
            if (arg->m_report)
                StageMessage(arg->m_stage, 2043, MSG_ERROR, "hex", text.c_str());
            arg->m_code = ARG_NOT_HEX;
            return false;
        }
        const int value = high * 16 + low;
        if (value == 0) {
            if (arg->m_report)
                StageMessage(arg->m_stage, 2037, MSG_ERROR);
            arg->m_code = ARG_OUT_OF_RANGE;
            return false;
        }
        result += static_cast<char>(value);
    }
    *arg->m_out = std::move(result);
    arg->m_code = ARG_ACCEPTED;
    return true;
}

bool CStageManager::BincharsToString(SStringArg* arg)
{
    assert(arg->m_out != nullptr);
    const std::string& text = *arg->m_out;
    if (text.empty()) {
        if (arg->m_report)
            StageMessage(arg->m_stage, 2048, MSG_ERROR);
        arg->m_code = ARG_MISSING;
        return false;
    }
    std::string result;
    result.reserve(text.size() / 8);
    for (size_t i = 0; i < text.size(); i += 8) {
        const size_t end = std::min(text.size(), i + 8);
        int value = 0;
        for (size_t j = i; j < end; ++j) {
            if (text[j] != '0' && text[j] != '1') {
                if (arg->m_report)
                    StageMessage(arg->m_stage, 2043, MSG_ERROR, "bin", text.c_str());
                arg->m_code = ARG_NOT_BINARY;
                return false;
            }
            value = value * 2 + (text[j] - '0');
        }
        if (end - i < 8) {
            if (arg->m_report)
                StageMessage(arg->m_stage, 2038, MSG_ERROR, "bin", text.c_str(), 8);
            arg->m_code = ARG_WRONG_LENGTH;
            return false;
        }
        if (value == 0) {
            if (arg->m_report)
                StageMessage(arg->m_stage, 2039, MSG_ERROR);
            arg->m_code = ARG_OUT_OF_RANGE;
            return false;
        }
        result += static_cast<char>(value);
    }
    *arg->m_out = std::move(result);
    arg->m_code = ARG_ACCEPTED;
    return true;
}

bool CStageManager::GetString(SStringArg* arg)
{
    assert(arg->m_cursor != nullptr && *arg->m_cursor != nullptr && arg->m_out != nullptr);
    std::string& out = *arg->m_out;
    out.clear();
    const char* p = operandscan::StartRequest(*this, arg, arg->m_report ? 2019 : 0);
    if (p == nullptr)
        return false;
    const char first = *p;
    int kind;
    if (IsBinLetter(first) || IsHexLetter(first)) {
        const bool binary = IsBinLetter(first);
        const char* begin = p + 1;
        p = SpanUntil(begin, arg->m_trailing);
        if (p == begin && *p != '\0') {
            // The letter stands right before a trailing character.
            if (arg->m_report)
                StageMessage(arg->m_stage, binary ? 2040 : 2012, MSG_ERROR, p);
            arg->m_code = ARG_WRONG_FORM;
            return false;
        }
        out.assign(begin, static_cast<size_t>(p - begin));
        // The converter has issued its own message; the form is what failed.
        if (!(binary ? BincharsToString(arg) : HexcharsToString(arg))) {
            arg->m_code = ARG_WRONG_FORM;
            return false;
        }
        kind = binary ? SStringArg::KIND_BINARY : SStringArg::KIND_HEX;
    } else {
        const char* opening = p;
        const char* begin = p + 1;
        p = begin;
        while (*p != '\0' && *p != first)
            ++p;
        if (*p == '\0') {
            if (arg->m_report) {
                if (p == begin) {
                    const char delimiter[2] = {first, '\0'};
                    StageMessage(arg->m_stage, 2015, MSG_ERROR, delimiter);
                } else {
                    StageMessage(arg->m_stage, 2022, MSG_ERROR, first, opening);
                }
            }
            arg->m_code = ARG_WRONG_FORM;
            return false;
        }
        out.assign(begin, static_cast<size_t>(p - begin));
        ++p;  // the closing delimiter
        if (out.empty() && arg->m_lengthRule == SStringArg::LENGTH_NONEMPTY) {
            if (arg->m_report)
                StageMessage(arg->m_stage, 2023, MSG_ERROR, opening);
            arg->m_code = ARG_NULL_STRING;
            return false;
        }
        kind = SStringArg::KIND_PLAIN;
    }
    if (arg->m_lengthRule != SStringArg::LENGTH_NONEMPTY) {
        const long long minimum = arg->m_lengthRule == SStringArg::LENGTH_UP_TO_MAX ? 0 : arg->m_minLength;
        const long long length = static_cast<long long>(out.size());
        if (length < minimum || length > arg->m_maxLength) {
            if (arg->m_report)
                StageMessage(arg->m_stage, 2017, MSG_ERROR, out.c_str(), static_cast<int>(out.size()),
                             arg->m_minLength, arg->m_maxLength);
            arg->m_code = ARG_WRONG_LENGTH;
            return false;
        }
    }
    if (arg->m_skipTrailing)
        p = SkipSet(p, arg->m_trailing);
    *arg->m_cursor = p;
    arg->m_kind = kind;
    arg->m_code = ARG_ACCEPTED;
    return true;
}

bool CStageManager::GetChar(SStringArg* arg)
{
    assert(arg->m_cursor != nullptr && *arg->m_cursor != nullptr && arg->m_out != nullptr);
    std::string& out = *arg->m_out;
    out.clear();
    const char* p = operandscan::StartRequest(*this, arg, arg->m_report ? 2035 : 0);
    if (p == nullptr)
        return false;
    const char first = *p;
    // A letter on its own is that letter, not a hexchar or binchar.
    const bool alone = p[1] == '\0' || InSet(arg->m_trailing, p[1]);
    int kind;
    if (alone || !(IsHexLetter(first) || IsBinLetter(first))) {
        // The first character is taken whatever it is, so "," or "-" can be one.
        const char* end = SpanUntil(p + 1, arg->m_trailing);
        if (end - p > 1) {
            if (arg->m_report)
                StageMessage(arg->m_stage, 2047, MSG_ERROR, p);
            arg->m_code = ARG_WRONG_LENGTH;
            return false;
        }
        out.assign(1, first);
        p = end;
        kind = SStringArg::KIND_PLAIN;
    } else {
        const bool binary = IsBinLetter(first);
        const char* begin = p + 1;
        const char* end = SpanUntil(begin, arg->m_trailing);
        if (end - begin != (binary ? 8 : 2)) {
            if (arg->m_report)
                StageMessage(arg->m_stage, binary ? 2040 : 2012, MSG_ERROR, begin);
            arg->m_code = ARG_WRONG_LENGTH;
            return false;
        }
        out.assign(begin, static_cast<size_t>(end - begin));
        // The converter's own code and message stand.
        if (!(binary ? BincharsToString(arg) : HexcharsToString(arg)))
            return false;
        p = end;
        kind = binary ? SStringArg::KIND_BINARY : SStringArg::KIND_HEX;
    }
    if (arg->m_skipTrailing)
        p = SkipSet(p, arg->m_trailing);
    *arg->m_cursor = p;
    arg->m_kind = kind;
    arg->m_code = ARG_ACCEPTED;
    return true;
}

bool CStageManager::GetCharRange(SCharRangeArg* arg)
{
    assert(arg->m_cursor != nullptr && *arg->m_cursor != nullptr);
    assert(!arg->m_wantList || arg->m_list != nullptr);
    arg->m_first.clear();
    arg->m_last.clear();
    const char* p = operandscan::StartRequest(*this, arg, arg->m_report ? 2035 : 0);
    if (p == nullptr)
        return false;
    // The parts of the range stop at '.' and '-' too. The blanks before the
    // range are already behind us, so the inner requests skip nothing.
    const std::string stops = arg->m_trailing + ".-";

    SWordArg word(arg->m_stage);
    std::string text;
    const char* wordEnd = p;
    word.m_cursor = &wordEnd;
    word.m_out = &text;
    word.m_skipLeading = false;
    word.m_skipTrailing = false;
    word.m_trailing = stops;
    if (NextWord(&word) && IsSpaceWord(text)) {
        arg->m_first = " ";
        p = wordEnd;
    } else {
        SStringArg one(arg->m_stage);
        one.m_report = arg->m_report;
        one.m_cursor = &p;
        one.m_out = &arg->m_first;
        one.m_skipLeading = false;
        one.m_skipTrailing = false;
        one.m_trailing = stops;
        if (!GetChar(&one))
            return false;
    }
    const unsigned char first = static_cast<unsigned char>(arg->m_first[0]);

    std::string list;
    if (*p == '.') {
        ++p;
        SIntegerArg count(arg->m_stage);
        std::string digits;
        count.m_report = true;
        count.m_maxPositive = 255;
        count.m_cursor = &p;
        count.m_out = &digits;
        count.m_skipLeading = false;
        count.m_skipTrailing = arg->m_skipTrailing;
        count.m_trailing = arg->m_trailing;
        if (!GetIntegerText(&count) || !ConvertInteger(&count))
            return false;
        unsigned char c = first;
        for (int i = 0; i < count.m_value; ++i) {
            list += static_cast<char>(c);
            if (i + 1 < count.m_value)
                c = NextInRange(c);
        }
        arg->m_last.assign(1, static_cast<char>(c));
    } else if (*p == '-') {
        ++p;
        SStringArg one(arg->m_stage);
        one.m_report = true;
        one.m_cursor = &p;
        one.m_out = &arg->m_last;
        one.m_skipLeading = false;
        one.m_skipTrailing = false;
        one.m_trailing = arg->m_trailing;
        if (!GetChar(&one))
            return false;
        const unsigned char last = static_cast<unsigned char>(arg->m_last[0]);
        for (unsigned char c = first;; c = NextInRange(c)) {
            list += static_cast<char>(c);
            if (c == last)
                break;
        }
    } else {
        arg->m_last = arg->m_first;
        list = arg->m_first;
    }
    if (arg->m_wantList)
        *arg->m_list = std::move(list);
    *arg->m_cursor = p;
    arg->m_code = ARG_ACCEPTED;
    return true;
}
