// The change stage's operands and its record loop.
#include "stages/change/change.h"

#include <algorithm>

#include "engine/asciicase.h"

namespace {

bool IsRangeStart(char c)
{
    return (c >= '0' && c <= '9') || c == '*';
}

}  // namespace

bool CChange::Parse(COperandCursor& operands)
{
    SetInputs(1, 1);
    SetOutputs(1, 2);
    if (operands.AtEnd())
        return Error(msg::kDelimitedStringMissing);
    m_bAnycase = operands.Keyword({"ANYCASE", "ANYC"});
    if (!ParseRanges(operands))
        return false;
    if (operands.AtEnd())
        return Error(msg::kDelimitedStringMissing);
    switch (operands.Choice({{"STRING", "STR"}, {"REGEX", "REG"}})) {
    case 1:
        m_nMethod = 1;
        break;
    default:
        m_nMethod = 0;
        break;
    }

    const bool regex = m_nMethod == 1;
    if (!operands.String(&m_sFrom, true, regex ? SStringArg::LENGTH_NONEMPTY : SStringArg::LENGTH_UP_TO_MAX))
        return false;
    // The expression is compiled as written: upper-casing it would turn
    // escapes such as \d or \w into their opposites.
    if (regex && !Services().CompileRegex(&m_Regex, m_sFrom, !m_bAnycase))
        return false;
    if (!operands.String(&m_sTo, true, SStringArg::LENGTH_UP_TO_MAX))
        return false;
    if (!operands.AtEnd() && !operands.Integer(&m_nCount, 1, m_sFrom.empty() ? 1 : 2147483647))
        return false;
    if (!operands.End())
        return false;

    if (m_Positions.empty())
        m_Positions.push_back({1, 2147483647});
    if (!CheckOverlap())
        return false;
    std::stable_sort(m_Positions.begin(), m_Positions.end(),
                     [](const m_sPosition& a, const m_sPosition& b) { return a.m_nFirst < b.m_nFirst; });

    if (regex) {
        m_pChange = &CChange::ChangeRegex;
    } else if (!m_bAnycase) {
        m_pChange = &CChange::ChangeString;
    } else {
        m_pChange = &CChange::ChangeAnyCase;
        for (char c : m_sFrom) {
            const bool upper = c >= 'A' && c <= 'Z';
            m_bFromHasUpper = m_bFromHasUpper || upper;
            m_bFromHasLetter = m_bFromHasLetter || upper || (c >= 'a' && c <= 'z');
        }
        MakeUpperAscii(m_sFrom);
        m_sToUpper = m_sTo;
        MakeUpperAscii(m_sToUpper);
        m_sToCapital = m_sTo;
        if (!m_sToCapital.empty() && m_sToCapital[0] >= 'a' && m_sToCapital[0] <= 'z')
            m_sToCapital[0] = static_cast<char>(m_sToCapital[0] - 'a' + 'A');
    }
    return true;
}

bool CChange::ParseRanges(COperandCursor& operands)
{
    operands.SkipBlanks();
    const bool list = *operands.Rest() == '(';
    if (!list && !IsRangeStart(*operands.Rest()))
        return true;
    if (list)
        operands.SetPosition(operands.Rest() + 1);

    SRangeArg range(this);
    while (list || m_Positions.empty()) {
        operands.SkipBlanks();
        const char c = *operands.Rest();
        if (c == '\0' || c == ')' || !IsRangeStart(c))
            break;
        range.m_mode = SRangeArg::INPUT_RANGE;
        range.m_negativeFrom = false;
        range.m_negativeTo = false;
        range.m_skipTrailing = false;
        if (list)
            range.m_trailing = std::string(kOperandBlanks) + ")";
        if (!operands.Range(&range))
            return false;
        m_Positions.push_back({static_cast<uint32_t>(range.m_from), static_cast<uint32_t>(range.m_to)});
    }
    if (!list)
        return true;

    const char* rest = operands.Rest();
    if (*rest != ')') {
        if (*rest != '\0')
            return Error(msg::kInvalidArgument, rest, "')'");
        return Error(msg::kArgumentMissing, ")");
    }
    if (m_Positions.empty())
        return Error(msg::kIntegerExpected, rest);
    operands.SetPosition(rest + 1);
    return true;
}

bool CChange::CheckOverlap()
{
    for (size_t i = 0; i < m_Positions.size(); ++i) {
        for (size_t j = i + 1; j < m_Positions.size(); ++j) {
            const m_sPosition& a = m_Positions[i];
            const m_sPosition& b = m_Positions[j];
            if (std::max(a.m_nFirst, b.m_nFirst) <= std::min(a.m_nLast, b.m_nLast))
                return Error(msg::kOverlappingGroups, static_cast<int>(i), static_cast<int>(a.m_nFirst),
                             static_cast<int>(a.m_nLast), static_cast<int>(j), static_cast<int>(b.m_nFirst),
                             static_cast<int>(b.m_nLast));
        }
    }
    return true;
}

int CChange::Run()
{
    const bool twoOutputs = OutputCount() > 1;
    while (Services().GetOpenOutputCount() != 0) {
        if (!PeekTo(0, &m_sRecord))
            break;
        m_bChanged = false;
        if (!(this->*m_pChange)())
            return RC_ERROR;  // the matcher failed and said why
        const std::string& record = m_bChanged ? m_sEdited : m_sRecord;
        if (twoOutputs && IsOutputConnected(1)) {
            // A refused write loses only that record: the other output may still read.
            Output(m_bChanged ? 0 : 1, record);
        } else if (!Output(0, record)) {
            break;  // the record stays unreleased
        }
        Release(0);
    }
    return RC_OK;
}

DUCTORA_PLUGIN(CChange, CChangeApp)
