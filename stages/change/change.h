#pragma once
// change [ANYCASE] [range | (range ...)] [STRING|REGEX] from to [count]
// Replaces, within column ranges, occurrences of a string (exactly or without
// regard to case) or matches of an expression; an empty from-string inserts
// the to-string once. Changed records go to output 0, the others to output 1
// while it is connected.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/plugin.h"

class CChange : public CStageBase {
public:
    using CStageBase::CStageBase;

    // One column range, 1-based and inclusive; 2147483647 is the record's end.
    struct m_sPosition {
        uint32_t m_nFirst;
        uint32_t m_nLast;
    };

public:
    bool Parse(COperandCursor& operands) override;
    int Run() override;

private:
    bool ParseRanges(COperandCursor& operands);
    bool CheckOverlap();

    // The three change operations: each reads m_sRecord, builds the edited
    // record in m_sEdited and sets m_bChanged when it changed something.
    // False when the expression could not be matched (the message is out).
    bool ChangeString();
    bool ChangeAnyCase();
    bool ChangeRegex();
    // Replaces the from-string where it occurs in `searched` (the record as
    // read, or its upper-cased copy), range by range, up to the count.
    bool ReplaceOccurrences(std::string_view searched);
    // The to-string that replaces an ANYCASE occurrence at `at`.
    const std::string& CaseOfReplacement(size_t at) const;
    // Appends `segment` to m_sEdited with its matches replaced, as many as
    // the count still allows; false after a matching error.
    bool ReplaceMatches(std::string_view segment, int* changes);

    bool (CChange::*m_pChange)() = &CChange::ChangeString;
    CRegex m_Regex;
    std::string m_sRecord;
    std::string m_sEdited;
    std::string m_sSegment;  // one in-range segment after its replacements (REGEX)
    std::string m_sUpper;  // the record with a to z upper-cased (ANYCASE)
    bool m_bAnycase = false;
    int m_nMethod = 0;     // 0 STRING, 1 REGEX
    std::string m_sFrom;
    std::string m_sTo;
    std::string m_sToUpper;      // the to-string with a to z upper-cased
    std::string m_sToCapital;    // the to-string with its first letter upper-cased
    int m_nCount = 2147483647;
    bool m_bChanged = false;
    bool m_bFromHasUpper = false;
    bool m_bFromHasLetter = false;
    std::vector<m_sPosition> m_Positions;
};
