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
        SZone zone = defaults;
        if (!ParseSeparator(operands, zone, defaults))
            return false;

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
        zone.m_bWords = unit == COperandCursor::UNIT_WORDS;
        zone.m_bFields = unit == COperandCursor::UNIT_FIELDS;
        if (unit == COperandCursor::UNIT_NONE &&
            (list && reportColumnsInList ? !operands.Range(&range) : !operands.TryRange(&range, &refused))) {
            if (refused || range.m_code == ARG_OUT_OF_RANGE)
                return false;
            // Not a zone: the operands after the zones begin here.
            failedCode = range.m_code;
            operands.SetPosition(start);
            break;
        }
        zone.m_nFrom = range.m_from;
        zone.m_nTo = range.m_to;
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

bool CZoneStage::ParseSeparator(COperandCursor& operands, SZone& zone, SZone& defaults)
{
    const int which = operands.Choice({{"WORDSEPARATOR", "WORDSEP", "WS"}, {"FIELDSEPARATOR", "FIELDSEP", "FS"}});
    if (which < 0)
        return true;
    if (operands.AtEnd())
        return Error(msg::kDelimitedStringMissing);
    std::string separators;
    if (operands.Keyword({"SPACE"}))
        separators = " ";
    else if (!operands.String(&separators, true, SStringArg::LENGTH_NONEMPTY))
        return false;
    std::string& mine = which == 0 ? zone.m_sWordSeparators : zone.m_sFieldSeparators;
    std::string& carried = which == 0 ? defaults.m_sWordSeparators : defaults.m_sFieldSeparators;
    mine = separators;
    carried = separators;
    return true;
}

void CZoneStage::Extract(const SZone& zone, SExtractArg* cut)
{
    cut->m_from = zone.m_nFrom;
    cut->m_to = zone.m_nTo;
    if (zone.m_bWords) {
        cut->m_separators = zone.m_sWordSeparators;
        CStageServices::ExtractWords(cut);
    } else if (zone.m_bFields) {
        cut->m_separators = zone.m_sFieldSeparators;
        CStageServices::ExtractFields(cut);
    } else {
        CStageServices::ExtractColumns(cut);
    }
}

void CZoneStage::Locate(const SZone& zone, const std::string& record, int* from, int* to)
{
    SExtractArg cut;
    cut.m_in = &record;
    cut.m_wantText = false;
    cut.m_wantPositions = true;
    Extract(zone, &cut);
    *from = cut.m_from;
    *to = cut.m_to;
}

void CZoneStage::Cut(const SZone& zone, const std::string& record, std::string* part)
{
    part->clear();
    SExtractArg cut;
    cut.m_in = &record;
    cut.m_out = part;
    Extract(zone, &cut);
}
