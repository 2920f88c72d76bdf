#include "stages/common/zonestage.h"

bool CZoneStage::ParseZones(COperandCursor& operands, std::vector<SZone>* zones, const SZone& given,
                            bool reportColumnsInList,
                            const std::function<bool(COperandCursor&, SZone&, bool)>& afterRange)
{
    SZone defaults = given;
    operands.SkipBlanks();
    const bool list = *operands.Rest() == '(';
    if (list)
        operands.SetPosition(operands.Rest() + 1);
    int failedCode = ARG_ACCEPTED;
    bool refused = false;
    for (;;) {
        operands.SkipBlanks();
        const char* const start = operands.Rest();
        if (*start == '\0' || *start == ')')
            break;
        // A zone's own separators stay in force for the zones after it.
        if (operands.Separator(&defaults) == COperandCursor::SEPARATOR_REFUSED)
            return false;
        SZone zone = defaults;

        SRangeArg range(this);
        range.m_negativeFrom = true;
        range.m_negativeTo = true;
        range.m_mode = SRangeArg::INPUT_RANGE;
        range.m_skipTrailing = false;
        if (list)
            range.m_trailing += ')';
        const int unit = operands.UnitRange(&range);
        if (unit == COperandCursor::UNIT_REFUSED)
            return false;
        zone.m_word = unit == COperandCursor::UNIT_WORDS;
        zone.m_field = unit == COperandCursor::UNIT_FIELDS;
        if (unit == COperandCursor::UNIT_NONE &&
            (list && reportColumnsInList ? !operands.Range(&range) : !operands.TryRange(&range, &refused))) {
            if (refused || range.m_code == ARG_OUT_OF_RANGE)
                return false;
            // Not a zone: the operands after the zones begin here.
            failedCode = range.m_code;
            operands.SetPosition(start);
            break;
        }
        zone.m_from = range.m_from;
        zone.m_to = range.m_to;
        if (!afterRange(operands, zone, list))
            return false;
        zones->push_back(zone);
        if (!list)
            break;
    }
    if (!list)
        return true;
    operands.SkipBlanks();
    const char* p = operands.Rest();
    if (*p != ')') {
        // A list entry that is no zone: the range service has said why,
        // or the list is not closed where it should be.
        if (failedCode == ARG_INVALID && reportColumnsInList)
            return false;
        if (*p != '\0')
            return Error(msg::kInvalidArgument, p, "')'");
        return Error(msg::kArgumentMissing, ")");
    }
    if (zones->empty())
        return Error(msg::kIntegerExpected, p);
    operands.SetPosition(p + 1);
    return true;
}

void CZoneStage::Locate(const SZone& zone, const std::string& record, int* from, int* to)
{
    SExtractArg cut;
    cut.m_in = &record;
    cut.m_wantText = false;
    cut.m_wantPositions = true;
    ExtractZone(zone, &cut);
    *from = cut.m_from;
    *to = cut.m_to;
}

void CZoneStage::Cut(const SZone& zone, const std::string& record, std::string* part)
{
    part->clear();
    SExtractArg cut;
    cut.m_in = &record;
    cut.m_out = part;
    ExtractZone(zone, &cut);
}
