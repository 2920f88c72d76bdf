#include "engine/operandcursor.h"

#include "engine/asciicase.h"
#include "engine/msgno.h"
#include "engine/process.h"
#include "engine/stage.h"
#include "engine/stagemanager.h"

COperandCursor::COperandCursor(CProcess* stage, const char* text)
    : m_pStage(stage), m_pManager(stage->GetStageManager()), m_p(text != nullptr ? text : "")
{
}

CStageServices& COperandCursor::Services() const
{
    return *m_pManager->GetProcessStage(m_pStage)->Services();
}

template <class Arg>
void COperandCursor::Point(Arg& arg)
{
    arg.m_cursor = &m_p;
}

void COperandCursor::SkipBlanks()
{
    while (IsBlank(*m_p))
        ++m_p;
}

bool COperandCursor::AtEnd()
{
    SkipBlanks();
    return *m_p == '\0';
}

std::string COperandCursor::PeekWord() const
{
    const char* p = m_p;
    while (IsBlank(*p))
        ++p;
    const char* begin = p;
    while (*p != '\0' && !IsBlank(*p))
        ++p;
    return std::string(begin, static_cast<size_t>(p - begin));
}

bool COperandCursor::Keyword(std::initializer_list<const char*> spellings)
{
    return Choice({spellings}) == 0;
}

int COperandCursor::Choice(std::initializer_list<std::initializer_list<const char*>> keywords)
{
    std::string word = PeekWord();
    if (word.empty())
        return -1;
    MakeUpperAscii(word);
    int index = 0;
    for (const auto& spellings : keywords) {
        for (const char* spelling : spellings) {
            if (word == spelling) {
                std::string taken;
                Word(&taken);
                return index;
            }
        }
        ++index;
    }
    return -1;
}

bool COperandCursor::Word(std::string* out)
{
    SWordArg arg(m_pStage);
    Point(arg);
    arg.m_out = out;
    return m_pManager->NextWord(&arg);
}

bool COperandCursor::String(std::string* out, bool report, unsigned char rule, int minLength, int maxLength,
                            int* kind)
{
    const char* start = m_p;
    SStringArg arg(m_pStage);
    Point(arg);
    arg.m_out = out;
    arg.m_report = report;
    arg.m_lengthRule = rule;
    arg.m_minLength = minLength;
    arg.m_maxLength = maxLength;
    if (!m_pManager->GetString(&arg)) {
        m_p = start;
        return false;
    }
    if (kind != nullptr)
        *kind = arg.m_kind;
    return true;
}

bool COperandCursor::Char(char* out, bool report, const char* alsoEnds)
{
    const char* start = m_p;
    std::string text;
    SStringArg arg(m_pStage);
    Point(arg);
    arg.m_out = &text;
    arg.m_report = report;
    if (alsoEnds != nullptr) {
        arg.m_trailing += alsoEnds;
        arg.m_skipTrailing = false;
    }
    if (!m_pManager->GetChar(&arg) || text.size() != 1) {
        m_p = start;
        return false;
    }
    SkipBlanks();
    *out = text[0];
    return true;
}

bool COperandCursor::CharRange(std::string* list, bool report)
{
    const char* start = m_p;
    SCharRangeArg arg(m_pStage);
    Point(arg);
    arg.m_report = report;
    arg.m_wantList = true;
    arg.m_list = list;
    if (!m_pManager->GetCharRange(&arg)) {
        m_p = start;
        return false;
    }
    // A range leaves the blanks after it for the next operand.
    SkipBlanks();
    return true;
}

bool COperandCursor::Integer(int* out, int min, int max, bool report)
{
    const char* start = m_p;
    std::string text;
    SIntegerArg arg(m_pStage);
    Point(arg);
    arg.m_out = &text;
    arg.m_report = report;
    arg.m_signed = min < 0;
    if (arg.m_signed) {
        arg.m_minNegative = min;
        arg.m_maxNegative = max < 0 ? max : -1;
        arg.m_minPositive = 0;
        arg.m_maxPositive = max;
    } else {
        arg.m_minPositive = min;
        arg.m_maxPositive = max;
    }
    if (!m_pManager->GetIntegerText(&arg) || !m_pManager->ConvertInteger(&arg)) {
        m_p = start;
        return false;
    }
    *out = arg.m_value;
    return true;
}

bool COperandCursor::Number(double* out, double min, double max)
{
    const char* start = m_p;
    std::string text;
    SFloatArg arg(m_pStage);
    Point(arg);
    arg.m_out = &text;
    arg.m_min = min;
    arg.m_max = max;
    if (!m_pManager->GetFloatText(&arg) || !m_pManager->ConvertFloat(&arg)) {
        m_p = start;
        return false;
    }
    *out = arg.m_value;
    return true;
}

bool COperandCursor::Range(SRangeArg* range, bool report)
{
    const char* start = m_p;
    range->m_stage = m_pStage;
    Point(*range);
    range->m_report = report;
    if (!m_pManager->GetRange(range)) {
        m_p = start;
        return false;
    }
    return true;
}

bool COperandCursor::TryRange(SRangeArg* range, bool* refused)
{
    const auto before = m_pManager->GetReturnCode();
    *refused = false;
    if (Range(range, false))
        return true;
    if (range->m_code != ARG_OUT_OF_RANGE)
        return false;
    *refused = true;
    if (m_pManager->GetReturnCode() == before)
        Range(range, true);
    return false;
}

int COperandCursor::UnitRange(SRangeArg* range)
{
    SkipBlanks();
    const char* const start = m_p;
    const char* p = m_p;
    std::string unit;
    while (IsAsciiLetter(*p))
        unit += static_cast<char>(std::toupper(static_cast<unsigned char>(*p++)));
    int kind = UNIT_NONE;
    if (unit == "WORDS" || unit == "WORD" || unit == "W")
        kind = UNIT_WORDS;
    else if (unit == "FIELDS" || unit == "FIELD" || unit == "F")
        kind = UNIT_FIELDS;
    if (kind == UNIT_NONE)
        return UNIT_NONE;
    m_p = p;
    if (AtEnd()) {
        m_pManager->StageMessage(m_pStage, msg::kIntegerMissing, MSG_ERROR);
        m_p = start;
        return UNIT_REFUSED;
    }
    if (!IsAsciiDigit(*m_p) && *m_p != '*' && *m_p != '-') {
        m_pManager->StageMessage(m_pStage, msg::kIntegerExpected, MSG_ERROR, m_p);
        m_p = start;
        return UNIT_REFUSED;
    }
    if (!Range(range)) {
        m_p = start;
        return UNIT_REFUSED;
    }
    return kind;
}

int COperandCursor::Separator(std::string* separators)
{
    const char* start = m_p;
    const int which = Choice({{"WORDSEPARATOR", "WORDSEP", "WS"}, {"FIELDSEPARATOR", "FIELDSEP", "FS"}});
    if (which < 0)
        return SEPARATOR_NONE;
    std::string value = " ";
    bool given = !AtEnd();
    if (!given)
        m_pManager->StageMessage(m_pStage, msg::kDelimitedStringMissing, MSG_ERROR);
    else if (!Keyword({"SPACE"}))
        given = String(&value);
    if (!given) {
        m_p = start;
        return SEPARATOR_REFUSED;
    }
    *separators = value;
    return which == 0 ? SEPARATOR_WORDS : SEPARATOR_FIELDS;
}

int COperandCursor::Separator(SZone* zone)
{
    std::string separators;
    const int which = Separator(&separators);
    if (which == SEPARATOR_WORDS)
        zone->m_wordSeparators = separators;
    else if (which == SEPARATOR_FIELDS)
        zone->m_fieldSeparators = separators;
    return which;
}

bool COperandCursor::GroupPrefix()
{
    SkipBlanks();
    const char* start = m_p;
    if (!m_pManager->ParseGroupPrefix(m_pStage, &m_p)) {
        m_p = start;
        return false;
    }
    return true;
}

bool COperandCursor::FileName(std::string* out, bool checkProgram)
{
    SkipBlanks();
    const char* start = m_p;
    if (!m_pManager->GetFilename(m_pStage, &m_p, out, checkProgram)) {
        m_p = start;
        return false;
    }
    return true;
}

bool COperandCursor::End()
{
    if (AtEnd())
        return true;
    m_pManager->StageMessage(m_pStage, msg::kUnexpectedArgument, MSG_ERROR, m_p);
    return false;
}
