#pragma once
// The target that the block and mark stages test each record (or its
// input-group part) against: a string the text begins with, a set of
// characters its first character is one of, a wildcard pattern or a regular
// expression the whole text matches.
#include <string>

#include "engine/operandcursor.h"
#include "engine/regex.h"

class CRecordTarget {
public:
    enum Kind { KIND_STRING, KIND_PATTERN, KIND_ANYOF, KIND_REGEX };

    // How an empty target is read and what it matches.
    enum EmptyRule {
        EMPTY_STRING_ONLY,  // only a STRING target may be empty; it matches an empty text
        EMPTY_ANY_KIND,     // every kind may be empty; it matches an empty text
        EMPTY_AS_WRITTEN,   // every kind may be empty: STRING matches every text, REGEX none
    };

    CRecordTarget(EmptyRule rule, bool withAnyof) : m_nEmptyRule(rule), m_bWithAnyof(withAnyof) {}

    // True when the next word names a kind; it is taken.
    bool ParseKind(COperandCursor& operands);
    // The target of the kind read (STRING without one); false after a message.
    bool ParseTarget(COperandCursor& operands);

    // 1 when the text matches, 0 when not, -1 when the matcher failed
    // (its message is issued).
    int Test(const std::string& text);

private:
    const EmptyRule m_nEmptyRule;
    const bool m_bWithAnyof;
    Kind m_nKind = KIND_STRING;
    std::string m_sTarget;
    CRegex m_Regex;
};
