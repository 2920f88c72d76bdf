// Range operands and the three cutters that take a range of columns, words
// or fields out of a record. Every stage that addresses part of a record
// rests on these.
#include <cassert>
#include <climits>
#include <cstdint>

#include "engine/operands.h"
#include "engine/operandscan.h"
#include "engine/stagemanager.h"

namespace {

using operandscan::InSet;

// Reads one number of a range right at `*p` through `number`, converting it
// signed or unsigned; the request's code on failure.
bool ReadRangeNumber(CStageManager& manager, SIntegerArg& number, const char** p, bool textSigned,
                     bool convertSigned, int* value, int* code)
{
    std::string text;
    number.m_cursor = p;
    number.m_out = &text;
    number.m_signed = textSigned;
    if (!manager.GetIntegerText(&number)) {
        *code = number.m_code;
        return false;
    }
    number.m_signed = convertSigned;
    if (!manager.ConvertInteger(&number)) {
        *code = number.m_code;
        return false;
    }
    *value = number.m_value;
    return true;
}

// A byte table of the separator characters.
struct SeparatorSet {
    explicit SeparatorSet(const std::string& chars)
    {
        for (char c : chars)
            is[static_cast<unsigned char>(c)] = true;
    }
    bool operator()(char c) const { return is[static_cast<unsigned char>(c)]; }
    bool is[256] = {};
};

constexpr long long kNone = -1;

// Words: maximal runs of characters that are no separators. Word n counts
// from the start (n >= 1) and returns its first or last position, kNone
// when the record has fewer words.
long long WordFromStart(const std::string& r, const SeparatorSet& sep, long long n, bool wantEnd)
{
    const long long size = static_cast<long long>(r.size());
    long long i = 0;
    for (long long count = 0;;) {
        while (i < size && sep(r[static_cast<size_t>(i)]))
            ++i;
        if (i >= size)
            return kNone;
        const long long start = i;
        while (i < size && !sep(r[static_cast<size_t>(i)]))
            ++i;
        if (++count == n)
            return wantEnd ? i - 1 : start;
    }
}

// Word n counted from the end (n >= 1).
long long WordFromEnd(const std::string& r, const SeparatorSet& sep, long long n, bool wantEnd)
{
    long long i = static_cast<long long>(r.size());
    for (long long count = 0;;) {
        while (i > 0 && sep(r[static_cast<size_t>(i - 1)]))
            --i;
        if (i == 0)
            return kNone;
        const long long end = i - 1;
        while (i > 0 && !sep(r[static_cast<size_t>(i - 1)]))
            --i;
        if (++count == n)
            return wantEnd ? end : i;
    }
}

// Fields: every separator ends one, so k separators make k + 1 fields. The
// first position of field n from the start; for an empty field, where its
// separator stands (or the record's end).
long long FieldFromStart(const std::string& r, const SeparatorSet& sep, long long n, bool wantEnd)
{
    const long long size = static_cast<long long>(r.size());
    long long start = 0;
    for (long long field = 1;; ++field) {
        long long i = start;
        while (i < size && !sep(r[static_cast<size_t>(i)]))
            ++i;
        // [start, i) is this field; i is its separator or the end.
        if (field == n)
            return wantEnd ? i - 1 : start;
        if (i >= size)
            return kNone;
        start = i + 1;
    }
}

long long FieldFromEnd(const std::string& r, const SeparatorSet& sep, long long n, bool wantEnd)
{
    long long end = static_cast<long long>(r.size());  // one past the field
    for (long long field = 1;; ++field) {
        long long i = end;
        while (i > 0 && !sep(r[static_cast<size_t>(i - 1)]))
            --i;
        // [i, end) is this field; i - 1 is its separator, or it is the first.
        if (field == n)
            return wantEnd ? end - 1 : i;
        if (i == 0)
            return kNone;
        end = i - 1;
    }
}

// The common ending of the word and field cutters: the part from start to
// end when the end is at or after the character before the start.
void CutBetween(SExtractArg* arg, long long start, long long end, bool hasEnd)
{
    const std::string& record = *arg->m_in;
    const long long size = static_cast<long long>(record.size());
    if (!hasEnd || end < start - 1) {
        if (arg->m_wantPositions) {
            arg->m_from = -1;
            arg->m_to = -1;
        }
        return;
    }
    if (arg->m_wantText && start < size) {
        const long long last = end < size ? end : size - 1;
        if (last >= start)
            arg->m_out->assign(record, static_cast<size_t>(start), static_cast<size_t>(last - start + 1));
    }
    if (arg->m_wantPositions) {
        arg->m_from = static_cast<int>(start);
        arg->m_to = static_cast<int>(end);
    }
}

void StartExtract(SExtractArg* arg)
{
    assert(arg->m_in != nullptr && (!arg->m_wantText || arg->m_out != nullptr));
    if (arg->m_wantText)
        arg->m_out->clear();
}

using Finder = long long (*)(const std::string&, const SeparatorSet&, long long, bool);

// Words and fields are cut alike: counted from the start or from the end by
// their finders. `lastEnd` is where a range that runs past the last one ends
// (words keep their trailing separators; fields end with the record).
void ExtractCounted(SExtractArg* arg, Finder fromStart, Finder fromEnd, long long lastEnd)
{
    const std::string& record = *arg->m_in;
    const long long size = static_cast<long long>(record.size());
    if (size == 0) {
        CutBetween(arg, 0, 0, false);
        return;
    }
    const SeparatorSet sep(arg->m_separators);
    long long start;
    if (arg->m_from > 0) {
        start = fromStart(record, sep, arg->m_from, false);
        if (start == kNone)
            start = size;
    } else {
        start = fromEnd(record, sep, -static_cast<long long>(arg->m_from), false);
        if (start == kNone)
            start = 0;  // from the start of the record
    }
    long long end;
    bool hasEnd = true;
    if (arg->m_to > 0) {
        end = fromStart(record, sep, arg->m_to, true);
        if (end == kNone)
            end = lastEnd;
    } else {
        end = fromEnd(record, sep, -static_cast<long long>(arg->m_to), true);
        hasEnd = end != kNone;
    }
    CutBetween(arg, start, end, hasEnd);
}

}  // namespace

bool CStageManager::GetRange(SRangeArg* arg)
{
    assert(arg->m_cursor != nullptr && *arg->m_cursor != nullptr);
    const bool outputRange = arg->m_mode == SRangeArg::OUTPUT_RANGE;
    arg->m_from = 1;
    arg->m_to = INT_MAX;
    if (outputRange) {
        arg->m_negativeFrom = false;
        arg->m_negativeTo = false;
    }
    const char* const call = *arg->m_cursor;
    const char* p = call;
    if (arg->m_skipLeading)
        while (*p != '\0' && InSet(arg->m_leading, *p))
            ++p;
    if (*p == '\0') {
        if (arg->m_report)
            StageMessage(arg->m_stage, 2020, MSG_ERROR);
        arg->m_code = ARG_MISSING;
        return false;
    }

    SIntegerArg number(arg->m_stage);
    number.m_report = arg->m_report;
    number.m_skipLeading = false;
    number.m_skipTrailing = false;
    number.m_allowPoint = true;
    int form = SRangeArg::FORM_FROM_TO;
    char separator = '-';
    if (*p == '*') {
        ++p;
        if (*p == '\0') {
            if (arg->m_report)
                StageMessage(arg->m_stage, 2015, MSG_ERROR, "'-' or ';'");
            arg->m_code = ARG_WRONG_FORM;
            return false;
        }
        if (*p != '-' && *p != ';') {
            if (arg->m_report)
                StageMessage(arg->m_stage, 2005, MSG_ERROR, p, "'-' or ';'");
            arg->m_code = ARG_WRONG_FORM;
            return false;
        }
        separator = *p++;
    } else {
        number.m_trailing = std::string(kOperandBlanks) + arg->m_trailing + ".-;";
        if (!ReadRangeNumber(*this, number, &p, true, arg->m_negativeFrom, &arg->m_from, &arg->m_code))
            return false;
        // After a negative number only ';' continues the range: -3-5 is -3.
        const bool continues = arg->m_from > 0 ? (*p == '.' || *p == '-' || *p == ';') : *p == ';';
        if (!continues) {
            arg->m_to = arg->m_from;
            form = SRangeArg::FORM_SINGLE;
        } else {
            form = *p == '.' ? SRangeArg::FORM_FROM_LENGTH : SRangeArg::FORM_FROM_TO;
            separator = *p++;
        }
    }

    bool openEnd = false;
    if (form != SRangeArg::FORM_SINGLE) {
        if (*p == '*') {
            if (form == SRangeArg::FORM_FROM_LENGTH) {
                if (arg->m_report)
                    StageMessage(arg->m_stage, 2009, MSG_ERROR, "*");
                arg->m_code = ARG_WRONG_FORM;
                return false;
            }
            openEnd = true;
            ++p;
        } else {
            number.m_trailing = std::string(kOperandBlanks) + arg->m_trailing;
            // A length is a positive count whatever the request allows for an
            // end column, so that no range ends before it starts.
            const bool convertSigned = form == SRangeArg::FORM_FROM_TO && arg->m_negativeTo;
            int second = 0;
            if (!ReadRangeNumber(*this, number, &p, separator != '-', convertSigned, &second, &arg->m_code))
                return false;
            if (form == SRangeArg::FORM_FROM_TO) {
                arg->m_to = second;
            } else {
                const int64_t end = int64_t{arg->m_from} + second - 1;
                if (end > INT_MAX) {
                    if (arg->m_report)
                        StageMessage(arg->m_stage, 2025, MSG_ERROR, "'to' column", INT_MAX);
                    arg->m_code = ARG_OUT_OF_RANGE;
                    return false;
                }
                arg->m_to = static_cast<int>(end);
            }
        }
        if (form == SRangeArg::FORM_FROM_TO && arg->m_to < arg->m_from) {
            // Mixed signs pass: their order is known only against a record.
            if (arg->m_from > 0 && arg->m_to > 0) {
                StageMessage(arg->m_stage, 2004, MSG_ERROR, arg->m_from, arg->m_to, "from", "<=", "to");
                arg->m_code = ARG_OUT_OF_RANGE;
                return false;
            }
            if (arg->m_from < 0 && arg->m_to < 0) {
                StageMessage(arg->m_stage, 2004, MSG_ERROR, arg->m_from, arg->m_to, "to", ">=", "from");
                arg->m_code = ARG_OUT_OF_RANGE;
                return false;
            }
        }
    }

    if (outputRange && openEnd) {
        if (arg->m_report) {
            const std::string text(call, static_cast<size_t>(p - call));
            StageMessage(arg->m_stage, 2046, MSG_ERROR, text.c_str());
        }
        arg->m_code = ARG_WRONG_FORM;
        return false;
    }
    if (arg->m_skipTrailing)
        while (*p != '\0' && InSet(arg->m_trailing, *p))
            ++p;
    arg->m_mode = form;
    *arg->m_cursor = p;
    arg->m_code = ARG_ACCEPTED;
    return true;
}

void CStageManager::ExtractColumns(SExtractArg* arg)
{
    StartExtract(arg);
    const std::string& record = *arg->m_in;
    const long long size = static_cast<long long>(record.size());
    long long first = -1;
    long long count = -1;
    if (size > 0) {
        first = arg->m_from > 0 ? arg->m_from - 1LL : size + arg->m_from;
        if (first < 0)
            first = 0;
        count = arg->m_to > 0 ? arg->m_to - first : size + arg->m_to - first + 1;
        // A range whose end lies just before its start still takes one column.
        if (count == 0)
            count = 1;
        if (first >= 0 && count >= 0 && arg->m_wantText && first < size)
            arg->m_out->assign(record, static_cast<size_t>(first),
                               static_cast<size_t>(count < size - first ? count : size - first));
    }
    if (arg->m_wantPositions) {
        arg->m_from = static_cast<int>(first);
        arg->m_to = static_cast<int>(first + count - 1);
    }
}

void CStageManager::ExtractWords(SExtractArg* arg)
{
    StartExtract(arg);
    ExtractCounted(arg, WordFromStart, WordFromEnd, static_cast<long long>(arg->m_in->size()) - 1);
}

void CStageManager::ExtractFields(SExtractArg* arg)
{
    StartExtract(arg);
    ExtractCounted(arg, FieldFromStart, FieldFromEnd, static_cast<long long>(arg->m_in->size()));
}

void ExtractZone(const SZone& zone, SExtractArg* cut)
{
    cut->m_from = zone.m_from;
    cut->m_to = zone.m_to;
    if (zone.m_word) {
        cut->m_separators = zone.m_wordSeparators;
        CStageManager::ExtractWords(cut);
    } else if (zone.m_field) {
        cut->m_separators = zone.m_fieldSeparators;
        CStageManager::ExtractFields(cut);
    } else {
        CStageManager::ExtractColumns(cut);
    }
}
