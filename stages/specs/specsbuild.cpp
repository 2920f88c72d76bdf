// One data item: its value, the modifiers in their order, the alignment
// trim, the fitting to its width and the placement in the output record.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <ctime>

#include "engine/asciicase.h"
#include "engine/showntext.h"
#include "stages/specs/specs.h"
#include "stages/specs/specsconvert.h"

namespace {

// Cuts or pads the field to `width` columns as its alignment says.
void Fit(std::string* field, size_t width, SSpecsItem::Align align, char pad)
{
    const size_t length = field->size();
    if (length == width)
        return;
    if (length > width) {
        size_t first = 0;
        if (align == SSpecsItem::Align::Right)
            first = length - width;
        else if (align == SSpecsItem::Align::Centre)
            first = length / 2 - width / 2;
        field->erase(0, first);
        field->resize(width);
        return;
    }
    const size_t more = width - length;
    const size_t front = align == SSpecsItem::Align::Right    ? more
                         : align == SSpecsItem::Align::Centre ? more / 2
                                                              : 0;
    field->insert(size_t{0}, front, pad);
    field->append(more - front, pad);
}

void LocalTime(const char* format, std::string* out)
{
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    char text[32];
    const size_t length = strftime(text, sizeof text, format, &local);
    out->assign(text, length);
}

}  // namespace

CSpecs::Next CSpecs::ApplyItem(SSpecsItem& item)
{
    Value(item);
    if (item.strip) {
        specsconvert::TrimTrailing(&m_sField);
        specsconvert::TrimLeading(&m_sField);
    }
    if (item.reverse)
        std::reverse(m_sField.begin(), m_sField.end());
    if (item.letterCase == SSpecsItem::Case::Upper)
        MakeUpperAscii(m_sField);
    else if (item.letterCase == SSpecsItem::Case::Lower)
        MakeLowerAscii(m_sField);
    if (item.conversion != SSpecsItem::Conversion::None && !m_sField.empty() && !Convert(item))
        return Next::Refuse;
    switch (item.align) {
    case SSpecsItem::Align::Left:
        specsconvert::TrimLeading(&m_sField);
        break;
    case SSpecsItem::Align::Centre:
        specsconvert::TrimTrailing(&m_sField);
        specsconvert::TrimLeading(&m_sField);
        break;
    case SSpecsItem::Align::Right:
        specsconvert::TrimTrailing(&m_sField);
        break;
    case SSpecsItem::Align::None:
        break;
    }
    return Place(item);
}

void CSpecs::Value(SSpecsItem& item)
{
    switch (item.source) {
    case SSpecsItem::Source::Literal:
        m_sField.assign(item.literal);
        return;
    case SSpecsItem::Source::Columns:
    case SSpecsItem::Source::Words:
    case SSpecsItem::Source::Fields:
        m_Extract.m_in = &Slot(item.stream).record;
        m_Extract.m_from = item.from;
        m_Extract.m_to = item.to;
        if (item.source == SSpecsItem::Source::Columns) {
            CStageServices::ExtractColumns(&m_Extract);
        } else if (item.source == SSpecsItem::Source::Words) {
            m_Extract.m_separators.assign(item.wordSeparators);
            CStageServices::ExtractWords(&m_Extract);
        } else {
            m_Extract.m_separators.assign(item.fieldSeparators);
            CStageServices::ExtractFields(&m_Extract);
        }
        return;
    case SSpecsItem::Source::Recno: {
        char text[32];
        const int length = snprintf(text, sizeof text, "%10lld", static_cast<long long>(item.recno));
        m_sField.assign(text, static_cast<size_t>(length));
        // 64 bits: no count of records reaches the end; unsigned, so it is defined if one did.
        item.recno = static_cast<int64_t>(static_cast<uint64_t>(item.recno) + static_cast<uint64_t>(item.recnoBy));
        return;
    }
    case SSpecsItem::Source::Time:
        LocalTime("%H:%M:%S", &m_sField);
        return;
    case SSpecsItem::Source::Date:
        LocalTime("%Y/%m/%d", &m_sField);
        return;
    case SSpecsItem::Source::None:
        m_sField.clear();
        return;
    }
}

// False after the digit services' message.
bool CSpecs::Convert(const SSpecsItem& item)
{
    switch (item.conversion) {
    case SSpecsItem::Conversion::C2B:
        specsconvert::ToBinaryDigits(m_sField, &m_sWork);
        m_sField.swap(m_sWork);
        return true;
    case SSpecsItem::Conversion::C2X:
        specsconvert::ToHexDigits(m_sField, &m_sWork);
        m_sField.swap(m_sWork);
        return true;
    case SSpecsItem::Conversion::B2C:
    case SSpecsItem::Conversion::X2C: {
        SStringArg digits(this);
        digits.m_report = true;
        const char* text = m_sField.c_str();
        digits.m_cursor = &text;
        digits.m_out = &m_sField;
        return item.conversion == SSpecsItem::Conversion::B2C ? Services().BincharsToString(&digits)
                                                              : Services().HexcharsToString(&digits);
    }
    case SSpecsItem::Conversion::None:
        return true;
    }
    return true;
}

CSpecs::Next CSpecs::Place(SSpecsItem& item)
{
    // Positions in 64 bits: a width or column near the 32-bit limit is
    // refused before anything of that size is built.
    const int64_t length = static_cast<int64_t>(m_sField.size());
    int64_t before = static_cast<int64_t>(m_sOutput.size());
    int64_t width = 0;
    int64_t from = 0;
    if (item.place == SSpecsItem::Place::Columns) {
        from = item.outFrom;
        width = item.outSingle ? length : item.outTo - item.outFrom + 1;
    } else {
        // NEXTWORD puts a blank before a field that is not empty, even at the start.
        if (item.place == SSpecsItem::Place::NextWord && length > 0)
            ++before;
        width = item.outLength != 0 ? item.outLength : length;
        from = before + 1;
        item.outFrom = from;
        item.outTo = from + width - 1;
    }
    const int64_t longest = static_cast<int64_t>(MaxRecordLength());
    const int64_t after = std::max(before, from - 1 + width);
    if (after > longest) {
        Error(msg::kRecordTooLong, static_cast<int>(std::min<int64_t>(after, INT_MAX)),
              static_cast<int>(longest), RecordHead(m_sOutput).c_str());
        Services().StopAll();
        return Next::Fail;
    }
    if (before > static_cast<int64_t>(m_sOutput.size()))
        m_sOutput += ' ';
    Fit(&m_sField, static_cast<size_t>(width), item.align, item.pad);
    const size_t column = static_cast<size_t>(from - 1);
    if (column >= m_sOutput.size()) {
        m_sOutput.resize(column, item.pad);
        m_sOutput += m_sField;
    } else {
        m_sOutput.replace(column, m_sField.size(), m_sField);
    }
    return Next::Go;
}
