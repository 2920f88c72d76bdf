#pragma once
// The ASCII character classes and case change the engine's services share:
// only a-z / A-Z are letters, and the case of every other byte is kept.
#include <string>

void MakeUpperAscii(std::string& text);
void MakeLowerAscii(std::string& text);

inline bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

inline bool IsAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

// White space as the C locale has it: blank, tab, line feed, vertical tab,
// form feed and carriage return. Operands are separated by the narrower
// blanks of kOperandBlanks (engine/operands.h).
inline bool IsAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The text without white space at either end.
inline std::string TrimmedAscii(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsAsciiSpace(text[begin]))
        ++begin;
    while (end > begin && IsAsciiSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}
