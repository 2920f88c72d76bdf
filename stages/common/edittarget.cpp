#include "stages/common/edittarget.h"

#include "engine/operandcursor.h"
#include "engine/operands.h"
#include "engine/stageservices.h"

bool ReadEditTarget(COperandCursor& operands, unsigned kinds, ETargetKind* kind, std::string* target)
{
    if ((kinds & kTargetString) != 0 && operands.Keyword({"STRING", "STR"}))
        *kind = ETargetKind::String;
    else if ((kinds & kTargetAnyOf) != 0 && operands.Keyword({"ANYOF", "ANY"}))
        *kind = ETargetKind::AnyOf;
    else if ((kinds & kTargetRegex) != 0 && operands.Keyword({"REGEX", "REG"}))
        *kind = ETargetKind::Regex;
    else {
        *kind = ETargetKind::AnyOf;
        return operands.CharRange(target);
    }
    return operands.String(target);
}

bool ReadOptionalInteger(COperandCursor& operands, SIntegerArg* arg, bool* found)
{
    const char* const start = operands.Rest();
    std::string text;
    arg->m_cursor = operands.Position();
    arg->m_out = &text;
    arg->m_report = false;
    *found = false;
    if (!operands.Services().GetIntegerText(arg)) {
        operands.SetPosition(start);
        return false;
    }
    *found = true;
    arg->m_report = true;
    if (!operands.Services().ConvertInteger(arg)) {
        operands.SetPosition(start);
        return false;
    }
    return true;
}

void CCharSet::Add(std::string_view chars)
{
    for (char c : chars)
        m_In[static_cast<unsigned char>(c)] = true;
}

void CCharSet::AddOtherCases()
{
    for (int c = 'A'; c <= 'Z'; ++c) {
        const int lower = c - 'A' + 'a';
        const bool either = m_In[c] || m_In[lower];
        m_In[c] = either;
        m_In[lower] = either;
    }
}

void CCharSet::Complement()
{
    for (int c = 1; c < 256; ++c)
        m_In[c] = !m_In[c];
    m_In[0] = false;
}

size_t CCharSet::FindFirst(std::string_view text, size_t from) const
{
    for (size_t i = from; i < text.size(); ++i)
        if (Has(text[i]))
            return i;
    return std::string_view::npos;
}
