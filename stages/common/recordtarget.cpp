// Reading a block or mark target and testing a record against it. Under a
// CASEI group the operand text is upper-cased before it is read, and so is
// the record's part: a target decoded from hexadecimal or binary digits is
// upper-cased too, and a regular expression is read again as written and
// compiled case-insensitive.
#include "stages/common/recordtarget.h"

#include "engine/asciicase.h"
#include "engine/operandcursor.h"
#include "engine/stageservices.h"

bool CRecordTarget::ParseKind(COperandCursor& operands)
{
    static const Kind kWithAnyof[] = {KIND_STRING, KIND_PATTERN, KIND_ANYOF, KIND_REGEX};
    static const Kind kWithoutAnyof[] = {KIND_STRING, KIND_PATTERN, KIND_REGEX};
    const int index = m_bWithAnyof
                          ? operands.Choice({{"STRING", "STR"}, {"PATTERN", "PAT"}, {"ANYOF", "ANY"}, {"REGEX", "REG"}})
                          : operands.Choice({{"STRING", "STR"}, {"PATTERN", "PAT"}, {"REGEX", "REG"}});
    m_nKind = index < 0 ? KIND_STRING : (m_bWithAnyof ? kWithAnyof : kWithoutAnyof)[index];
    return index >= 0;
}

bool CRecordTarget::ParseTarget(COperandCursor& operands)
{
    const bool mayBeEmpty = m_nEmptyRule != EMPTY_STRING_ONLY || m_nKind == KIND_STRING;
    const unsigned char rule = mayBeEmpty ? SStringArg::LENGTH_UP_TO_MAX : SStringArg::LENGTH_NONEMPTY;
    operands.SkipBlanks();
    const char* const at = operands.Rest();
    if (!operands.String(&m_sTarget, true, rule))
        return false;
    const CStageServices& stage = operands.Services();
    const bool casei = stage.IsCaseInsensitive();
    if (m_nKind != KIND_REGEX) {
        if (casei)
            MakeUpperAscii(m_sTarget);
        return true;
    }
    if (m_sTarget.empty())
        return true;
    std::string expression = m_sTarget;
    const char* original = stage.OriginalTextAt(at);
    if (original != at) {
        COperandCursor asWritten(operands.Stage(), original);
        if (!asWritten.String(&expression, false, rule))
            expression = m_sTarget;
    }
    return operands.Services().CompileRegex(&m_Regex, expression, !casei);
}

int CRecordTarget::Test(const std::string& text)
{
    if (m_sTarget.empty()) {
        if (m_nEmptyRule != EMPTY_AS_WRITTEN)
            return text.empty() ? 1 : 0;
        // Every text begins with the empty string; an empty expression is
        // never compiled and matches nothing.
        if (m_nKind == KIND_STRING)
            return 1;
        if (m_nKind == KIND_REGEX)
            return 0;
    }
    switch (m_nKind) {
    case KIND_STRING:
        return text.compare(0, m_sTarget.size(), m_sTarget) == 0 ? 1 : 0;
    case KIND_ANYOF:
        return !text.empty() && m_sTarget.find(text[0]) != std::string::npos ? 1 : 0;
    case KIND_PATTERN:
        return CStageServices::WildcardMatch(m_sTarget, text) ? 1 : 0;
    case KIND_REGEX:
        return m_Regex.Match(text);
    }
    return 0;
}
