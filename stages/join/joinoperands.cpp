// The operands of join: the group end (a count, ALL or an UNTIL clause with
// the part it tests and the target), the join string and the maximum length.
#include <cstring>

#include "engine/asciicase.h"
#include "stages/common/edittarget.h"
#include "stages/join/join.h"


bool CJoin::Parse(COperandCursor& operands)
{
    SetInputs(1, 1);
    SetOutputs(1, 1);
    if (operands.AtEnd())
        return true;
    if (operands.Keyword({"UNTIL"})) {
        m_bUntil = true;
        m_bAll = true;
        if (!ParseUntil(operands))
            return false;
    } else if (operands.Keyword({"ALL", "*"})) {
        m_bAll = true;
    } else {
        SIntegerArg count(this);
        bool found = false;
        if (ReadOptionalInteger(operands, &count, &found))
            m_nCount = count.m_value;
        else if (found)
            return false;
    }
    if (!ParseJoinAndLength(operands))
        return false;
    return operands.End();
}

bool CJoin::ParseUntil(COperandCursor& operands)
{
    m_bAnycase = operands.Keyword({"ANYCASE", "ANYC"});
    // One set serves words and fields alike.
    if (operands.Separator(&m_sSeparators) == COperandCursor::SEPARATOR_REFUSED)
        return false;
    if (!ParsePart(operands))
        return false;
    const int kind = operands.Choice({{"STRING", "STR"}, {"PATTERN", "PAT"}, {"REGEX", "REG"}});
    if (kind >= 0)
        m_Kind = static_cast<EKind>(kind);
    const unsigned char rule = m_Kind == EKind::String ? SStringArg::LENGTH_UP_TO_MAX : SStringArg::LENGTH_NONEMPTY;
    if (!operands.String(&m_sTarget, true, rule))
        return false;
    if (m_Kind == EKind::Regex)
        // As written; ANYCASE makes the match case-insensitive instead.
        return Services().CompileRegex(&m_Regex, m_sTarget, !m_bAnycase);
    if (m_bAnycase)
        MakeUpperAscii(m_sTarget);
    return true;
}

// WORDS or FIELDS and a range, a column range alone, or nothing (the whole
// record). The keyword is the run of letters, so W3 is WORDS 3.
bool CJoin::ParsePart(COperandCursor& operands)
{
    operands.SkipBlanks();
    SRangeArg range(this);
    range.m_mode = SRangeArg::INPUT_RANGE;
    range.m_skipTrailing = false;
    const int unit = operands.UnitRange(&range);
    if (unit == COperandCursor::UNIT_REFUSED)
        return false;
    if (unit != COperandCursor::UNIT_NONE) {
        m_Part = unit == COperandCursor::UNIT_WORDS ? EPart::Words : EPart::Fields;
    } else {
        bool refused = false;
        if (!operands.TryRange(&range, &refused)) {
            // Anything else that is no range is the target.
            return !refused;
        }
    }
    m_nFrom = range.m_from;
    m_nTo = range.m_to;
    return true;
}

bool CJoin::ParseJoinAndLength(COperandCursor& operands)
{
    if (operands.AtEnd())
        return true;
    if (!IsAsciiDigit(*operands.Rest()) && !operands.String(&m_sJoin, true, SStringArg::LENGTH_UP_TO_MAX))
        return false;
    if (operands.AtEnd())
        return true;
    int length = 0;
    if (!operands.Integer(&length, 1, INT_MAX))
        return false;
    m_nMaxLength = static_cast<unsigned>(length);
    return true;
}
