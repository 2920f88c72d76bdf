// The operands of locate and Omitor: case, input groups with their
// separators, the target and its kind, the record count, the window and the
// separator record, each read through the manager's operand services.
#include "stages/common/selector.h"

#include <climits>

#include "engine/asciicase.h"
#include "engine/process.h"
#include "engine/stage.h"
#include "engine/stagemanager.h"

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

void SkipBlanks(const char** position)
{
    while (IsBlank(**position))
        ++*position;
}

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::string Uppered(std::string word)
{
    MakeUpperAscii(word);
    return word;
}

bool IsOneOf(const std::string& upper, std::initializer_list<const char*> words)
{
    for (const char* word : words)
        if (upper == word)
            return true;
    return false;
}

// The target kind a word names, KIND_NONE for any other word. The operators
// are compared exactly, the words without regard to case.
char KindOf(const std::string& word)
{
    static const struct {
        const char* word;
        char kind;
    } kOperators[] = {
        {"<", CRecordSelector::KIND_LESS},           {"<=", CRecordSelector::KIND_LESS_EQUAL},
        {"==", CRecordSelector::KIND_EQUAL},         {"!=", CRecordSelector::KIND_NOT_EQUAL},
        {">=", CRecordSelector::KIND_GREATER_EQUAL}, {">", CRecordSelector::KIND_GREATER},
    };
    for (const auto& op : kOperators)
        if (word == op.word)
            return op.kind;
    const std::string upper = Uppered(word);
    if (IsOneOf(upper, {"STRING", "STR"}))
        return CRecordSelector::KIND_STRING;
    if (IsOneOf(upper, {"ANYOF", "ANY"}))
        return CRecordSelector::KIND_ANYOF;
    if (IsOneOf(upper, {"PATTERN", "PAT"}))
        return CRecordSelector::KIND_PATTERN;
    if (IsOneOf(upper, {"REGEX", "REG"}))
        return CRecordSelector::KIND_REGEX;
    return CRecordSelector::KIND_NONE;
}

bool IsComparison(char kind)
{
    return kind >= CRecordSelector::KIND_LESS && kind <= CRecordSelector::KIND_GREATER;
}

// A from.length column range whose end lies past the largest column: the
// one refusal of the range service that says nothing unless asked to.
bool IsLengthOverflow(const char* p)
{
    auto number = [&p](long long* value) {
        if (!IsDigit(*p))
            return false;
        *value = 0;
        while (IsDigit(*p)) {
            *value = *value * 10 + (*p++ - '0');
            if (*value > INT_MAX)
                return false;
        }
        return true;
    };
    SkipBlanks(&p);
    long long from = 0;
    long long length = 0;
    if (!number(&from) || *p++ != '.' || !number(&length))
        return false;
    return from + length - 1 > INT_MAX;
}

}  // namespace

CRecordSelector::CRecordSelector(CProcess* owner, int selected)
    : m_pOwner(owner),
      m_nSelected(selected),
      m_nOther(1 - selected),
      m_pWordArg(std::make_unique<SWordArg>(owner)),
      m_pStringArg(std::make_unique<SStringArg>(owner)),
      m_pRangeArg(std::make_unique<SRangeArg>(owner)),
      m_pIntegerArg(std::make_unique<SIntegerArg>(owner)),
      m_pFloatArg(std::make_unique<SFloatArg>(owner)),
      m_pRegex(std::make_unique<CRegex>())
{
}

CRecordSelector::~CRecordSelector() = default;

// ---- Operands ----

bool CRecordSelector::ParseArguments()
{
    m_pManager = m_pOwner->GetStageManager();
    m_pStage = m_pManager->GetProcessStage(m_pOwner);
    m_pStage->SetRequiredInputStreams(1);
    m_pStage->SetMaxInputStreams(1);
    m_pStage->SetRequiredOutputStreams(1);
    m_pStage->SetMaxOutputStreams(2);

    const char* const start = m_pStage->GetArguments();
    const char* p = start;
    m_pGroup = std::make_unique<m_Group>();
    m_Groups.clear();
    m_sTarget.clear();
    m_sExpression.clear();
    m_sWordSeparator = " ";
    m_sFieldSeparator = " ";
    m_nTargetKind = KIND_NONE;
    m_bCount = false;
    m_nCount = 0;
    m_bSeparator = false;
    m_sSeparator.clear();
    m_nWindow = WINDOW_BOTH;
    m_bAnycase = false;
    bool required = false;

    if (*p != '\0') {
        std::string word;
        m_pWordArg->m_cursor = &p;
        m_pWordArg->m_out = &word;
        const char* before = p;
        if (m_pManager->NextWord(m_pWordArg.get()) && IsOneOf(Uppered(word), {"ANYCASE", "ANYC"})) {
            m_bAnycase = true;
            required = true;
        } else {
            p = before;
        }
        if (!ParseGroups(&p, &required))
            return false;
        SkipBlanks(&p);
        if (required && *p == '\0') {
            m_pManager->StageMessage(m_pOwner, 2019, MSG_ERROR);
            return false;
        }
        if (!ParseTarget(&p, required))
            return false;
        if (!ParseCount(&p))
            return false;
    }

    SkipBlanks(&p);
    if (*p != '\0') {
        m_pManager->StageMessage(m_pOwner, 2033, MSG_ERROR, p);
        return false;
    }
    if (m_nTargetKind == KIND_NONE && *start != '\0')
        m_nTargetKind = KIND_STRING;
    if (m_Groups.empty()) {
        *m_pGroup = m_Group();
        m_pGroup->m_sWordSeparator = m_sWordSeparator;
        m_pGroup->m_sFieldSeparator = m_sFieldSeparator;
        m_pGroup->m_bColumns = true;
        m_Groups.push_back(*m_pGroup);
    }
    m_nGroups = static_cast<unsigned>(m_Groups.size());
    return true;
}

bool CRecordSelector::ParseGroups(const char** position, bool* targetRequired)
{
    const char*& p = *position;
    SkipBlanks(&p);
    const bool list = *p == '(';
    if (list)
        ++p;
    int failedCode = ARG_ACCEPTED;
    const char* failedAt = nullptr;
    for (;;) {
        m_Group& group = *m_pGroup;
        group = m_Group();
        group.m_sWordSeparator = m_sWordSeparator;
        group.m_sFieldSeparator = m_sFieldSeparator;
        SkipBlanks(&p);
        if (*p == '\0' || *p == ')')
            break;
        if (!ParseSeparator(&p))
            return false;

        // The keyword is the run of letters, so W2 is WORDS 2.
        const char* letters = p;
        while (IsLetter(*letters))
            ++letters;
        const std::string keyword = Uppered(std::string(p, static_cast<size_t>(letters - p)));
        if (IsOneOf(keyword, {"WORDS", "WORD", "W"})) {
            group.m_bWords = true;
            p = letters;
        } else if (IsOneOf(keyword, {"FIELDS", "FIELD", "F"})) {
            group.m_bFields = true;
            p = letters;
        }

        SRangeArg& range = *m_pRangeArg;
        range.m_cursor = &p;
        range.m_negativeFrom = true;
        range.m_negativeTo = true;
        range.m_mode = SRangeArg::INPUT_RANGE;
        range.m_skipTrailing = false;
        range.m_trailing = list ? std::string(kOperandBlanks) + ")" : std::string(kOperandBlanks);
        if (group.m_bWords || group.m_bFields) {
            SkipBlanks(&p);
            if (*p == '\0') {
                m_pManager->StageMessage(m_pOwner, 2020, MSG_ERROR);
                return false;
            }
            if (!IsDigit(*p) && *p != '*' && *p != '-') {
                m_pManager->StageMessage(m_pOwner, 2009, MSG_ERROR, p);
                return false;
            }
            range.m_report = true;
            if (!m_pManager->GetRange(&range))
                return false;
            *targetRequired = true;
        } else {
            // Not a range is the target's text; only a range out of range refuses.
            range.m_report = false;
            const char* const rangeAt = p;
            if (!m_pManager->GetRange(&range)) {
                if (range.m_code == ARG_OUT_OF_RANGE) {
                    if (IsLengthOverflow(rangeAt)) {
                        range.m_report = true;
                        m_pManager->GetRange(&range);
                    }
                    return false;
                }
                failedCode = range.m_code;
                failedAt = p;
                break;
            }
            group.m_bColumns = true;
            if (range.m_mode != SRangeArg::FORM_SINGLE)
                *targetRequired = true;
        }
        group.m_nFrom = range.m_from;
        group.m_nTo = range.m_to;
        group.m_nRangeMode = range.m_mode;
        SkipBlanks(&p);
        m_Groups.push_back(group);
        if (!list)
            break;
    }
    if (!list)
        return true;

    if (failedCode == ARG_INVALID && *p != ')') {
        // Digits with other characters after them inside the list: say what
        // the range service objects to.
        const char* q = failedAt;
        if (*q == '-')
            ++q;
        if (IsDigit(*q)) {
            m_pRangeArg->m_report = true;
            m_pRangeArg->m_cursor = &failedAt;
            if (!m_pManager->GetRange(m_pRangeArg.get()))
                return false;
        }
    }
    if (*p != ')') {
        if (*p != '\0')
            m_pManager->StageMessage(m_pOwner, 2005, MSG_ERROR, p, "')'");
        else
            m_pManager->StageMessage(m_pOwner, 2015, MSG_ERROR, ")");
        return false;
    }
    if (m_Groups.empty()) {
        m_pManager->StageMessage(m_pOwner, 2009, MSG_ERROR, p);
        return false;
    }
    if (m_Groups.size() > 1)
        *targetRequired = true;
    ++p;
    return true;
}

// An optional WORDSEPARATOR or FIELDSEPARATOR with its string; it becomes the
// group's and is carried on to the groups after it.
bool CRecordSelector::ParseSeparator(const char** position)
{
    const char* const before = *position;
    std::string word;
    m_pWordArg->Reset();
    m_pWordArg->m_cursor = position;
    m_pWordArg->m_out = &word;
    if (!m_pManager->NextWord(m_pWordArg.get())) {
        *position = before;
        return true;
    }
    const std::string upper = Uppered(word);
    const bool words = IsOneOf(upper, {"WORDSEPARATOR", "WORDSEP", "WS"});
    const bool fields = IsOneOf(upper, {"FIELDSEPARATOR", "FIELDSEP", "FS"});
    if (!words && !fields) {
        *position = before;
        return true;
    }
    if (**position == '\0') {
        m_pManager->StageMessage(m_pOwner, 2019, MSG_ERROR);
        return false;
    }
    std::string separator;
    if (IsSpaceWord(*position)) {
        m_pManager->NextWord(m_pWordArg.get());
        separator = " ";
    } else {
        m_pStringArg->Reset();
        m_pStringArg->m_report = true;
        m_pStringArg->m_lengthRule = SStringArg::LENGTH_NONEMPTY;
        m_pStringArg->m_cursor = position;
        m_pStringArg->m_out = &separator;
        if (!m_pManager->GetString(m_pStringArg.get()))
            return false;
    }
    if (words) {
        m_pGroup->m_sWordSeparator = separator;
        m_sWordSeparator = separator;
    } else {
        m_pGroup->m_sFieldSeparator = separator;
        m_sFieldSeparator = separator;
    }
    return true;
}

bool CRecordSelector::IsSpaceWord(const char* position) const
{
    SkipBlanks(&position);
    const char* end = position;
    while (*end != '\0' && !IsBlank(*end))
        ++end;
    return Uppered(std::string(position, static_cast<size_t>(end - position))) == "SPACE";
}

bool CRecordSelector::ParseTarget(const char** position, bool targetRequired)
{
    const char* const before = *position;
    std::string word;
    m_pWordArg->Reset();
    m_pWordArg->m_cursor = position;
    m_pWordArg->m_out = &word;
    if (m_pManager->NextWord(m_pWordArg.get()) && KindOf(word) != KIND_NONE) {
        m_nTargetKind = KindOf(word);
        targetRequired = true;
    } else {
        *position = before;
    }
    SkipBlanks(position);
    if (**position == '\0') {
        if (IsComparison(m_nTargetKind)) {
            m_pManager->StageMessage(m_pOwner, 2031, MSG_ERROR);
            return false;
        }
        if (targetRequired) {
            m_pManager->StageMessage(m_pOwner, 2019, MSG_ERROR);
            return false;
        }
        return true;
    }

    if (IsComparison(m_nTargetKind)) {
        m_pFloatArg->Reset();
        m_pFloatArg->m_cursor = position;
        m_pFloatArg->m_out = &m_sNumber;
        if (!m_pManager->GetFloatText(m_pFloatArg.get()) || !m_pManager->ConvertFloat(m_pFloatArg.get()))
            return false;
        m_dValue = m_pFloatArg->m_value;
        m_sTarget = "anything";
        return true;
    }

    const char* const targetAt = *position;
    m_pStringArg->Reset();
    m_pStringArg->m_report = targetRequired;
    m_pStringArg->m_lengthRule = SStringArg::LENGTH_NONEMPTY;
    m_pStringArg->m_cursor = position;
    m_pStringArg->m_out = &m_sTarget;
    if (!m_pManager->GetString(m_pStringArg.get())) {
        // Without a required target the text is the record count.
        m_sTarget.clear();
        *position = targetAt;
        return !targetRequired;
    }
    if (m_nTargetKind == KIND_REGEX) {
        // The expression as written, even where the operand text was
        // upper-cased; ANYCASE compiles it case-insensitive instead.
        m_sExpression = m_sTarget;
        const char* original = m_pStage->OriginalTextAt(targetAt);
        if (original != targetAt) {
            SStringArg again(m_pOwner);
            again.m_cursor = &original;
            again.m_out = &m_sExpression;
            if (!m_pManager->GetString(&again))
                m_sExpression = m_sTarget;
        }
        return m_pManager->CompileRegex(m_pOwner, m_pRegex.get(), m_sExpression, !m_bAnycase);
    }
    if (m_bAnycase)
        MakeUpperAscii(m_sTarget);
    return true;
}

bool CRecordSelector::ParseCount(const char** position)
{
    SkipBlanks(position);
    if (**position == '\0')
        return true;
    SIntegerArg& count = *m_pIntegerArg;
    count.Reset();
    count.m_report = true;
    count.m_signed = false;
    count.m_cursor = position;
    count.m_out = &m_sNumber;
    if (!m_pManager->GetIntegerText(&count) || !m_pManager->ConvertInteger(&count))
        return false;
    m_bCount = true;
    m_nCount = count.m_value;

    SkipBlanks(position);
    if (**position == '\0')
        return true;
    const char* const before = *position;
    std::string word;
    m_pWordArg->Reset();
    m_pWordArg->m_cursor = position;
    m_pWordArg->m_out = &word;
    m_pManager->NextWord(m_pWordArg.get());
    const std::string upper = Uppered(word);
    if (upper == "BEFORE")
        m_nWindow = WINDOW_BEFORE;
    else if (upper == "AFTER")
        m_nWindow = WINDOW_AFTER;
    else if (upper == "BOTH")
        m_nWindow = WINDOW_BOTH;
    else
        *position = before;

    SkipBlanks(position);
    if (**position == '\0')
        return true;
    m_pStringArg->Reset();
    m_pStringArg->m_report = true;
    m_pStringArg->m_lengthRule = SStringArg::LENGTH_UP_TO_MAX;
    m_pStringArg->m_cursor = position;
    m_pStringArg->m_out = &m_sSeparator;
    if (!m_pManager->GetString(m_pStringArg.get()))
        return false;
    m_bSeparator = true;
    return true;
}
