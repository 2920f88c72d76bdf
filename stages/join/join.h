#pragma once
// join [n | ALL | * | UNTIL clause] [join string] [maximum length]
// UNTIL [ANYCASE] [WS|FS sep] [WORDS r | FIELDS r | r] [STRING|PATTERN|REGEX] target
// Joins consecutive records into longer ones: n + 1 at a time, all those
// between empty records, or all those up to a record whose part matches the
// target; the join string goes between two joined records, and no joined
// record grows past the maximum length.
#include <climits>
#include <string>

#include "engine/plugin.h"

class CJoin : public CStageBase {
public:
    using CStageBase::CStageBase;

    bool Parse(COperandCursor& operands) override;
    int Run() override;

private:
    enum class EKind { String, Pattern, Regex };
    enum class EPart { Columns, Words, Fields };

    bool ParseUntil(COperandCursor& operands);
    bool ParsePart(COperandCursor& operands);
    bool ParseJoinAndLength(COperandCursor& operands);

    // 1 when the record ends its group, 0 when not, -1 when the matcher failed.
    int Matches(const std::string& record);
    // False when a write is refused.
    bool Add(const std::string& record);
    bool Flush();

    // The group end.
    bool m_bUntil = false;
    bool m_bAll = false;
    int m_nCount = 1;
    // The UNTIL test.
    bool m_bAnycase = false;
    EPart m_Part = EPart::Columns;
    std::string m_sSeparators = " ";
    int m_nFrom = 1;
    int m_nTo = INT_MAX;
    EKind m_Kind = EKind::String;
    std::string m_sTarget;  // upper-cased under ANYCASE, but for REGEX
    CRegex m_Regex;
    // The joining.
    std::string m_sJoin;
    unsigned m_nMaxLength = INT_MAX;

    std::string m_sOutput;
    std::string m_sPart;
    int m_nHeld = 0;     // records in the output, when counting
};
