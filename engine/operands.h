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

// ---- Characters and strings ----

// One delimited string, hexchar or binchar (CStageManager::GetString), or one
// character (CStageManager::GetChar); the converters HexcharsToString and
// BincharsToString work on the output string in place.
struct SStringArg {
    // m_lengthRule: how an empty string and the length are judged.
    enum : unsigned char {
        LENGTH_NONEMPTY = 0,  // an empty delimited string is refused; no length check
        LENGTH_UP_TO_MAX = 1, // empty allowed; at most m_maxLength
        LENGTH_BETWEEN = 2,   // (any value above 1) m_minLength to m_maxLength
    };
    // m_kind after a successful call.
    enum : int { KIND_PLAIN = 0, KIND_HEX = 1, KIND_BINARY = 2 };

    explicit SStringArg(CProcess* stage) : m_stage(stage) {}
    // Back to the constructor's settings; stage, cursor, output and code are kept.
    void Reset()
    {
        m_report = false;
        m_lengthRule = LENGTH_NONEMPTY;
        m_minLength = 1;
        m_maxLength = 2147483647;
        m_kind = KIND_PLAIN;
        m_skipLeading = true;
        m_leading = kOperandBlanks;
        m_skipTrailing = true;
        m_trailing = m_leading;
    }

    CProcess* m_stage;
    bool m_report = false;
    int m_code = ARG_ACCEPTED;
    const char** m_cursor = nullptr;
    std::string* m_out = nullptr;
    unsigned char m_lengthRule = LENGTH_NONEMPTY;
    int m_minLength = 1;
    int m_maxLength = 2147483647;
    int m_kind = KIND_PLAIN;
    bool m_skipLeading = true;
    std::string m_leading = kOperandBlanks;
    bool m_skipTrailing = true;
    // Ends a hexchar, binchar or character; a delimited string ends only at
    // its delimiter.
    std::string m_trailing = kOperandBlanks;
};

// One character range (CStageManager::GetCharRange): c, c1-c2, c.n or SPACE.
// The character of code 0 is never part of a range; past 255 it goes on at 1.
struct SCharRangeArg {
    explicit SCharRangeArg(CProcess* stage) : m_stage(stage) {}

    CProcess* m_stage;
    bool m_report = false;  // the count after '.' and the character after '-' always report
    int m_code = ARG_ACCEPTED;
    const char** m_cursor = nullptr;
    std::string m_first;    // one character
    std::string m_last;     // one character
    bool m_wantList = false;
    std::string* m_list = nullptr;  // every character of the range, with m_wantList
    bool m_skipLeading = true;
    std::string m_leading = kOperandBlanks;
    bool m_skipTrailing = true;     // applies to the count of c.n only
    std::string m_trailing = kOperandBlanks;
};

// ---- Ranges, record extraction and input groups ----

// One range of columns, words or fields (CStageManager::GetRange): n,
// from-to, from;to or from.length, '*' for an open end, negative numbers
// counting from the end of the record.
struct SRangeArg {
    // m_mode at the call.
    enum : int { INPUT_RANGE = 3, OUTPUT_RANGE = 4 };
    // m_mode after a successful call: the form found.
    enum : int { FORM_FROM_TO = 0, FORM_FROM_LENGTH = 1, FORM_SINGLE = 2 };

    explicit SRangeArg(CProcess* stage) : m_stage(stage) {}

    CProcess* m_stage;
    bool m_report = false;
    int m_code = ARG_ACCEPTED;
    const char** m_cursor = nullptr;
    int m_from = 1;
    bool m_negativeFrom = true;
    int m_to = 1;                 // 2147483647 for an open end
    bool m_negativeTo = true;
    // In: INPUT_RANGE, or OUTPUT_RANGE (no negative numbers, no open end).
    // Out: the form found, so a reused request sets it again before each call.
    int m_mode = INPUT_RANGE;
    bool m_skipLeading = true;
    std::string m_leading = kOperandBlanks;
    bool m_skipTrailing = true;
    std::string m_trailing = kOperandBlanks;  // also ends the numbers
};

// Work record of CStageManager::ExtractColumns, ExtractWords, ExtractFields.
struct SExtractArg {
    const std::string* m_in = nullptr;  // the record to cut from
    std::string* m_out = nullptr;       // receives the part
    std::string m_separators = kOperandBlanks;
    // 1-based, negative from the end; replaced by the part's 0-based
    // positions when m_wantPositions is set.
    int m_from = -1;
    int m_to = -1;
    bool m_wantText = true;
    bool m_wantPositions = false;
};

// A zone of a record: columns, or words or fields, from m_from to m_to
// (negative counts from the end); 1 to 2147483647 of columns is the whole
// record. The separators count words and fields.
struct SZone {
    std::string m_wordSeparators = " ";
    std::string m_fieldSeparators = " ";
    bool m_word = false;          // the zone counts words
    bool m_field = false;         // the zone counts fields
    int m_from = 1;
    int m_to = 2147483647;
};

// Cuts `zone` from cut->m_in: its text, or its positions with m_wantPositions.
void ExtractZone(const SZone& zone, SExtractArg* cut);

// A CASEI( ) or ZONE( ) input group: its zone and what is done to the part.
// The parsers set every member; the stage's CStage holds a copy, together
// with the whole record it last received (CStage::GetGroupOriginal).
struct SInputGroup : SZone {
    bool m_rangeGiven = false;    // a column range was written (recorded only)
    bool m_casei = false;         // upper-case the part (a-z)
    bool m_reverse = false;       // reverse the part
    std::string m_part;           // in the stage's copy: the part last delivered
};
