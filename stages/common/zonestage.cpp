#include "stages/common/zonestage.h"

#include <cctype>

#include "engine/asciicase.h"

namespace {

bool StartsRange(char c)
{
    return std::isdigit(static_cast<unsigned char>(c)) || c == '*' || c == '-';
}

}  // namespace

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

        // The unit is the run of letters, so W2 is WORDS 2.
        const char* letters = operands.Rest();
        const char* p = letters;
        while (std::isalpha(static_cast<unsigned char>(*p)))
            ++p;
        std::string unit(letters, static_cast<size_t>(p - letters));
        MakeUpperAscii(unit);
        zone.m_bWords = unit == "WORDS" || unit == "WORD" || unit == "W";
        zone.m_bFields = unit == "FIELDS" || unit == "FIELD" || unit == "F";

        SRangeArg range(this);
        range.m_negativeFrom = true;
        range.m_negativeTo = true;
        range.m_mode = SRangeArg::INPUT_RANGE;
        range.m_skipTrailing = false;
        if (list)
            range.m_trailing += ')';
        if (zone.m_bWords || zone.m_bFields) {
            operands.SetPosition(p);
            if (operands.AtEnd())
                return Error(msg::kIntegerMissing);
            if (!StartsRange(*operands.Rest()))
                return Error(msg::kIntegerExpected, operands.Rest());
            if (!operands.Range(&range))
                return false;
        } else if (list && reportColumnsInList ? !operands.Range(&range) : !operands.TryRange(&range, &refused)) {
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
        CStageManager::ExtractWords(cut);
    } else if (zone.m_bFields) {
        cut->m_separators = zone.m_sFieldSeparators;
        CStageManager::ExtractFields(cut);
    } else {
        CStageManager::ExtractColumns(cut);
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
