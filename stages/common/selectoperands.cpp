// The operands of locate and Omitor: case, input groups with their
// separators, the target and its kind, the record count, the window and the
// separator record, each read through the operand cursor.
#include <climits>

#include "engine/asciicase.h"
#include "stages/common/selector.h"

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::string Uppered(std::string word)
{
    MakeUpperAscii(word);
    return word;
}

// The target kind a word names, KIND_NONE for any other word. The operators
// are compared exactly, the words without regard to case.
char KindOf(const std::string& word)
{
    static const struct {
        const char* word;
        char kind;
    } kOperators[] = {
        {"<", CSelectionStage::KIND_LESS},           {"<=", CSelectionStage::KIND_LESS_EQUAL},
        {"==", CSelectionStage::KIND_EQUAL},         {"!=", CSelectionStage::KIND_NOT_EQUAL},
        {">=", CSelectionStage::KIND_GREATER_EQUAL}, {">", CSelectionStage::KIND_GREATER},
    };
    for (const auto& op : kOperators)
        if (word == op.word)
            return op.kind;
    static const struct {
        const char* full;
        const char* shortForm;
        char kind;
    } kWords[] = {
        {"STRING", "STR", CSelectionStage::KIND_STRING},
        {"ANYOF", "ANY", CSelectionStage::KIND_ANYOF},
        {"PATTERN", "PAT", CSelectionStage::KIND_PATTERN},
        {"REGEX", "REG", CSelectionStage::KIND_REGEX},
    };
    const std::string upper = Uppered(word);
    for (const auto& w : kWords)
        if (upper == w.full || upper == w.shortForm)
            return w.kind;
    return CSelectionStage::KIND_NONE;
}

bool IsComparison(char kind)
{
    return kind >= CSelectionStage::KIND_LESS && kind <= CSelectionStage::KIND_GREATER;
}

}  // namespace

CSelectionStage::CSelectionStage(SStageHandle* handle, int selected)
    : CStageBase(handle), m_nSelected(selected), m_nOther(1 - selected)
{
}

// ---- Operands ----

bool CSelectionStage::Parse(COperandCursor& operands)
{
    SetInputs(1, 1);
    SetOutputs(1, 2);

    const bool given = *operands.Rest() != '\0';
    if (given) {
        bool required = false;
        if (operands.Keyword({"ANYCASE", "ANYC"})) {
            m_bAnycase = true;
            required = true;
        }
        if (!ParseGroups(operands, &required))
            return false;
        if (required && operands.AtEnd())
            return Error(msg::kDelimitedStringMissing);
        if (!ParseTarget(operands, required) || !ParseCount(operands))
            return false;
    }
    if (!operands.End())
        return false;
    if (m_nTargetKind == KIND_NONE && given)
        m_nTargetKind = KIND_STRING;
    if (m_Groups.empty())
        m_Groups.push_back(m_Carried);
    return true;
}

bool CSelectionStage::ParseGroups(COperandCursor& operands, bool* targetRequired)
{
    operands.SkipBlanks();
    const bool list = *operands.Rest() == '(';
    if (list)
        operands.SetPosition(operands.Rest() + 1);
    SRangeArg range(this);
    bool failedInvalid = false;
    const char* failedAt = nullptr;
    for (;;) {
        operands.SkipBlanks();
        if (*operands.Rest() == '\0' || *operands.Rest() == ')')
            break;
        // A group's own separators are carried on to the groups after it.
        if (operands.Separator(&m_Carried) == COperandCursor::SEPARATOR_REFUSED)
            return false;
        SZone group = m_Carried;

        range.m_negativeFrom = true;
        range.m_negativeTo = true;
        range.m_mode = SRangeArg::INPUT_RANGE;
        range.m_skipTrailing = false;
        range.m_trailing = list ? std::string(kOperandBlanks) + ")" : std::string(kOperandBlanks);
        const char* const rangeAt = operands.Rest();
        const int unit = operands.UnitRange(&range);
        if (unit == COperandCursor::UNIT_REFUSED)
            return false;
        group.m_word = unit == COperandCursor::UNIT_WORDS;
        group.m_field = unit == COperandCursor::UNIT_FIELDS;
        if (unit != COperandCursor::UNIT_NONE) {
            *targetRequired = true;
        } else {
            // Not a range is the target's text; only a range out of range refuses.
            bool refused = false;
            if (!operands.TryRange(&range, &refused)) {
                if (refused)
                    return false;
                failedInvalid = range.m_code == ARG_INVALID;
                failedAt = rangeAt;
                break;
            }
            if (range.m_mode != SRangeArg::FORM_SINGLE)
                *targetRequired = true;
        }
        group.m_from = range.m_from;
        group.m_to = range.m_to;
        operands.SkipBlanks();
        m_Groups.push_back(group);
        if (!list)
            break;
    }
    if (!list)
        return true;

    if (failedInvalid && *operands.Rest() != ')') {
        // Digits with other characters after them inside the list: say what
        // the range service objects to.
        const char* q = failedAt;
        if (*q == '-')
            ++q;
        if (IsDigit(*q)) {
            const char* const resume = operands.Rest();
            operands.SetPosition(failedAt);
            if (!operands.Range(&range))
                return false;
            operands.SetPosition(resume);
        }
    }
    if (*operands.Rest() != ')') {
        if (*operands.Rest() != '\0')
            return Error(msg::kInvalidArgument, operands.Rest(), "')'");
        return Error(msg::kArgumentMissing, ")");
    }
    if (m_Groups.empty())
        return Error(msg::kIntegerExpected, operands.Rest());
    if (m_Groups.size() > 1)
        *targetRequired = true;
    operands.SetPosition(operands.Rest() + 1);
    return true;
}

bool CSelectionStage::ParseTarget(COperandCursor& operands, bool targetRequired)
{
    const char kind = KindOf(operands.PeekWord());
    if (kind != KIND_NONE) {
        std::string word;
        operands.Word(&word);
        m_nTargetKind = kind;
        targetRequired = true;
    }
    if (operands.AtEnd()) {
        if (IsComparison(m_nTargetKind))
            return Error(msg::kFloatMissing);
        if (targetRequired)
            return Error(msg::kDelimitedStringMissing);
        return true;
    }

    if (IsComparison(m_nTargetKind)) {
        if (!operands.Number(&m_dValue))
            return false;
        m_sTarget = "anything";
        return true;
    }

    const char* const targetAt = operands.Rest();
    if (!operands.String(&m_sTarget, targetRequired)) {
        // Without a required target the text is the record count.
        m_sTarget.clear();
        return !targetRequired;
    }
    if (m_nTargetKind == KIND_REGEX) {
        // The expression as written, even where the operand text was
        // upper-cased; ANYCASE compiles it case-insensitive instead.
        m_sExpression = m_sTarget;
        const char* original = Services().OriginalTextAt(targetAt);
        if (original != targetAt) {
            COperandCursor again(this, original);
            if (!again.String(&m_sExpression, false))
                m_sExpression = m_sTarget;
        }
        return Services().CompileRegex(&m_Regex, m_sExpression, !m_bAnycase);
    }
    if (m_bAnycase)
        MakeUpperAscii(m_sTarget);
    return true;
}

bool CSelectionStage::ParseCount(COperandCursor& operands)
{
    if (operands.AtEnd())
        return true;
    if (!operands.Integer(&m_nCount))
        return false;
    m_bCount = true;
    const int window = operands.Choice({{"BEFORE"}, {"AFTER"}, {"BOTH"}});
    if (window >= 0)
        m_nWindow = static_cast<char>(WINDOW_BEFORE + window);
    if (operands.AtEnd())
        return true;
    if (!operands.String(&m_sSeparator, true, SStringArg::LENGTH_UP_TO_MAX))
        return false;
    m_bSeparator = true;
    return true;
}
