// The specs operands: an optional STOP clause, then data items with the
// steps and settings that may stand between them.
#include <algorithm>
#include <climits>
#include <initializer_list>

#include "engine/asciicase.h"
#include "stages/specs/specs.h"

namespace {

bool IsLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The run of letters at `p`, upper-cased: source and placement keywords need
// nothing after them (W3, N.5, TIME1).
std::string LettersAt(const char* p)
{
    const char* end = p;
    while (IsLetter(*end))
        ++end;
    std::string letters(p, static_cast<size_t>(end - p));
    MakeUpperAscii(letters);
    return letters;
}

bool OneOf(const std::string& word, std::initializer_list<const char*> spellings)
{
    return std::any_of(spellings.begin(), spellings.end(), [&](const char* s) { return word == s; });
}

enum Keyword { kRead, kReadStop, kWrite, kSelect, kPad };

}  // namespace

bool CSpecs::Parse(COperandCursor& operands)
{
    SetInputs(1, kSlots);
    SetOutputs(1, 1);
    if (operands.AtEnd())
        return Error(msg::kArgumentMissing, "input group");
    if (!ParseStop(operands))
        return false;

    // Each item takes a copy of the settings in force when it starts.
    SSpecsItem settings;
    bool complete = false;
    for (;;) {
        if (operands.AtEnd())
            return complete || Error(msg::kArgumentMissing, "input group");
        std::string separators;
        switch (operands.Separator(&separators)) {
        case COperandCursor::SEPARATOR_WORDS:
            settings.wordSeparators = separators;
            continue;
        case COperandCursor::SEPARATOR_FIELDS:
            settings.fieldSeparators = separators;
            continue;
        case COperandCursor::SEPARATOR_REFUSED:
            return false;
        default:
            break;
        }
        const int keyword = operands.Choice({{"READ"}, {"READSTOP"}, {"WRITE"}, {"SELECT"}, {"PAD"}});
        switch (keyword) {
        case kRead:
        case kReadStop:
        case kWrite: {
            SSpecsItem step = settings;
            step.step = keyword == kRead       ? SSpecsItem::Step::Read
                        : keyword == kReadStop ? SSpecsItem::Step::ReadStop
                                               : SSpecsItem::Step::Write;
            Append(step);
            // A step ends the SELECT in force.
            settings.stream = 0;
            break;
        }
        case kSelect:
            if (operands.AtEnd())
                return Error(msg::kIntegerMissing);
            if (!operands.Integer(&settings.stream, 0, INT_MAX))
                return false;
            break;
        case kPad:
            if (operands.AtEnd())
                return Error(msg::kCharMissing);
            if (operands.Keyword({"SPACE"}))
                settings.pad = ' ';
            else if (!operands.Char(&settings.pad))
                return false;
            break;
        default: {
            SSpecsItem item = settings;
            if (!ParseItem(operands, &item))
                return false;
            Append(item);
            complete = true;
            break;
        }
        }
    }
}

bool CSpecs::ParseStop(COperandCursor& operands)
{
    m_nStop = 0;
    if (!operands.Keyword({"STOP"}))
        return true;
    if (operands.AtEnd())
        return Error(msg::kIntegerMissing);
    switch (operands.Choice({{"ALLEOF", "ALL"}, {"ANYEOF", "ANY"}})) {
    case 0:
        m_nStop = 0;
        return true;
    case 1:
        m_nStop = 1;
        return true;
    default:
        return operands.Integer(&m_nStop, 1, INT_MAX);
    }
}

void CSpecs::Append(const SSpecsItem& item)
{
    if (item.stream < kSlots) {
        Slot(item.stream).selected = true;
    } else {
        // Kept for the run's message on undefined streams.
        auto at = std::lower_bound(m_Beyond.begin(), m_Beyond.end(), item.stream);
        if (at == m_Beyond.end() || *at != item.stream)
            m_Beyond.insert(at, item.stream);
    }
    m_Items.push_back(item);
}

// source [STRIP] [REVERSE] [UPPER|LOWER] [C2B|C2X|B2C|X2C] placement [alignment]
bool CSpecs::ParseItem(COperandCursor& operands, SSpecsItem* item)
{
    if (!ParseSource(operands, item))
        return false;
    if (operands.AtEnd())
        return Error(msg::kArgumentMissing, "output group");
    ParseModifiers(operands, item);
    if (!ParsePlacement(operands, item))
        return false;
    static constexpr SSpecsItem::Align kAlignments[] = {SSpecsItem::Align::Left, SSpecsItem::Align::Centre,
                                                        SSpecsItem::Align::Right};
    const int align = operands.Choice({{"LEFT", "L"}, {"CENTRE", "CENTER", "C"}, {"RIGHT", "R"}});
    if (align >= 0)
        item->align = kAlignments[align];
    return true;
}

bool CSpecs::ParseSource(COperandCursor& operands, SSpecsItem* item)
{
    operands.SkipBlanks();
    const char* start = operands.Rest();
    const std::string letters = LettersAt(start);
    SRangeArg range(this);
    range.m_mode = SRangeArg::INPUT_RANGE;
    const int unit = operands.UnitRange(&range);
    if (unit == COperandCursor::UNIT_REFUSED)
        return false;
    if (unit != COperandCursor::UNIT_NONE) {
        item->source = unit == COperandCursor::UNIT_WORDS ? SSpecsItem::Source::Words : SSpecsItem::Source::Fields;
        item->from = range.m_from;
        item->to = range.m_to;
        return true;
    }

    // Columns come before literals: text that reads as a range is one. The
    // range services report numbers out of order or out of range even here.
    bool refused = false;
    if (operands.TryRange(&range, &refused)) {
        item->source = SSpecsItem::Source::Columns;
        item->from = range.m_from;
        item->to = range.m_to;
        return true;
    }
    if (refused)
        return false;

    if (letters == "RECNO") {
        operands.SetPosition(start + letters.size());
        item->source = SSpecsItem::Source::Recno;
        return ParseRecno(operands, item);
    }
    if (letters == "TIME" || letters == "DATE") {
        operands.SetPosition(start + letters.size());
        item->source = letters == "TIME" ? SSpecsItem::Source::Time : SSpecsItem::Source::Date;
        return true;
    }
    if (!operands.String(&item->literal))
        return false;
    item->source = SSpecsItem::Source::Literal;
    return true;
}

// RECNO [FROM n] [BY n]: FROM first.
bool CSpecs::ParseRecno(COperandCursor& operands, SSpecsItem* item)
{
    if (operands.AtEnd())
        return Error(msg::kIntegerMissing);
    int value = 0;
    if (operands.Keyword({"FROM"})) {
        if (!operands.Integer(&value, 1, INT_MAX))
            return false;
        item->recno = value;
        if (operands.AtEnd())
            return Error(msg::kIntegerMissing);
    }
    if (operands.Keyword({"BY"})) {
        if (!operands.Integer(&value, 1, INT_MAX))
            return false;
        item->recnoBy = value;
    }
    return true;
}

// Each modifier at most once, only in this order; a word that is none of
// them is left for the placement.
void CSpecs::ParseModifiers(COperandCursor& operands, SSpecsItem* item)
{
    item->strip = operands.Keyword({"STRIP"});
    item->reverse = operands.Keyword({"REVERSE", "REV"});
    static constexpr SSpecsItem::Case kCases[] = {SSpecsItem::Case::Upper, SSpecsItem::Case::Lower};
    const int letterCase = operands.Choice({{"UPPER", "UP"}, {"LOWER", "LOW"}});
    if (letterCase >= 0)
        item->letterCase = kCases[letterCase];
    static constexpr SSpecsItem::Conversion kConversions[] = {
        SSpecsItem::Conversion::C2B, SSpecsItem::Conversion::C2X, SSpecsItem::Conversion::B2C,
        SSpecsItem::Conversion::X2C};
    const int conversion = operands.Choice({{"C2B"}, {"C2X"}, {"B2C"}, {"X2C"}});
    if (conversion >= 0)
        item->conversion = kConversions[conversion];
}

// NEXT[.n], NEXTWORD[.n] or an output range.
bool CSpecs::ParsePlacement(COperandCursor& operands, SSpecsItem* item)
{
    operands.SkipBlanks();
    const char* start = operands.Rest();
    const std::string letters = LettersAt(start);
    if (letters.empty()) {
        if (operands.AtEnd())
            return Error(msg::kArgumentMissing, "output group");
        SRangeArg range(this);
        range.m_mode = SRangeArg::OUTPUT_RANGE;
        if (!operands.Range(&range))
            return false;
        item->place = SSpecsItem::Place::Columns;
        item->outFrom = range.m_from;
        item->outTo = range.m_to;
        item->outSingle = range.m_mode == SRangeArg::FORM_SINGLE;
        return true;
    }
    if (OneOf(letters, {"NEXT", "N"}))
        item->place = SSpecsItem::Place::Next;
    else if (OneOf(letters, {"NEXTWORD", "NEXTW", "NW"}))
        item->place = SSpecsItem::Place::NextWord;
    else
        return Error(msg::kInvalidArgument, start, "output group");
    operands.SetPosition(start + letters.size());
    if (*operands.Rest() != '.')
        return true;
    operands.SetPosition(operands.Rest() + 1);
    if (*operands.Rest() == '\0')
        return Error(msg::kIntegerMissing);
    if (!IsDigit(*operands.Rest()))
        return Error(msg::kIntegerExpected, operands.Rest());
    return operands.Integer(&item->outLength, 1, INT_MAX);
}
