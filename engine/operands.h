#pragma once
// Operand requests: a stage fills one, points it at its parse position and at
// the string that receives the operand, and hands it to a service of the
// manager. Each service returns true or false and leaves its result code here.
#include <string>

class CProcess;

// Result codes shared by every operand request.
enum : int {
    ARG_ACCEPTED = 0,
    ARG_INVALID = -1,        // not a number, stray characters
    ARG_OUT_OF_RANGE = -4,   // outside the request's limits, overflow, a zero hexchar or binchar
    ARG_MISSING = -5,        // no operand text left
    ARG_NOT_HEX = -6,        // a character that is no hexadecimal digit
    ARG_NOT_BINARY = -7,     // a character that is no binary digit
    ARG_WRONG_LENGTH = -8,   // wrong count or length
    ARG_WRONG_FORM = -9,     // malformed or unterminated
    ARG_NULL_STRING = -10,   // an empty delimited string where none is allowed
};

// Blank, line feed and tab: what surrounds an operand unless a stage says otherwise.
inline constexpr const char kOperandBlanks[] = " \n\t";

// One word (CStageManager::NextWord).
struct SWordArg {
    explicit SWordArg(CProcess* stage) : m_stage(stage) {}
    // Back to the constructor's settings; cursor and output are kept.
    void Reset()
    {
        m_skipLeading = true;
        m_leading = kOperandBlanks;
        m_skipTrailing = true;
        m_trailing = kOperandBlanks;
    }

    CProcess* m_stage;
    const char** m_cursor = nullptr;
    std::string* m_out = nullptr;
    bool m_skipLeading = true;
    std::string m_leading = kOperandBlanks;
    bool m_skipTrailing = true;
    std::string m_trailing = kOperandBlanks;
};

// One integer (CStageManager::GetIntegerText, then ConvertInteger).
struct SIntegerArg {
    explicit SIntegerArg(CProcess* stage) : m_stage(stage) {}
    // Back to the constructor's settings; cursor, output, code and value are kept.
    void Reset()
    {
        m_report = false;
        m_signed = false;
        m_minPositive = 1;
        m_maxPositive = 2147483647;
        m_minNegative = -2147483647;
        m_maxNegative = -1;
        m_skipLeading = true;
        m_leading = kOperandBlanks;
        m_skipTrailing = true;
        m_trailing = kOperandBlanks;
        m_allowPoint = false;
    }

    CProcess* m_stage;
    bool m_report = false;
    int m_code = ARG_ACCEPTED;
    const char** m_cursor = nullptr;
    std::string* m_out = nullptr;
    // Negative values may be accepted; also picks the "integer" message numbers
    // rather than the "unsigned integer" ones.
    bool m_signed = false;
    int m_minPositive = 1;
    int m_maxPositive = 2147483647;
    int m_minNegative = -2147483647;
    int m_maxNegative = -1;
    int m_value = 0;
    bool m_skipLeading = true;
    std::string m_leading = kOperandBlanks;
    bool m_skipTrailing = true;
    std::string m_trailing = kOperandBlanks;
    bool m_allowPoint = false;  // a '.' may end the number (from.length ranges)
};

// One floating-point number (CStageManager::GetFloatText, then ConvertFloat).
struct SFloatArg {
    // 2^63 - 1 rounded to double precision.
    static constexpr double kDefaultMax = static_cast<double>(9223372036854775807LL);

    explicit SFloatArg(CProcess* stage) : m_stage(stage) {}
    // Back to the constructor's settings; cursor, output, code and value are kept.
    void Reset()
    {
        m_report = false;
        m_skipLeading = true;
        m_leading = kOperandBlanks;
        m_skipTrailing = true;
        m_trailing = m_leading;
        m_min = -kDefaultMax;
        m_max = kDefaultMax;
    }

    CProcess* m_stage;
    bool m_report = false;  // not consulted: the float services always report
    int m_code = ARG_ACCEPTED;
    const char** m_cursor = nullptr;
    std::string* m_out = nullptr;
    double m_min = -kDefaultMax;
    double m_max = kDefaultMax;
    double m_value = 0;
    bool m_skipLeading = true;
    std::string m_leading = kOperandBlanks;
    bool m_skipTrailing = true;
    std::string m_trailing = kOperandBlanks;
};
