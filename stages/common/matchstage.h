#pragma once
// What lookup and collate share: their operands (COUNT, PAD, the two key
// ranges, the output mode, BOTH), the key of a record and the comparison of
// two keys over all their bytes, with the shorter one padded under PAD.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/plugin.h"

class CMatchStage : public CStageBase {
public:
    using CStageBase::CStageBase;

protected:
    // `lookup` allows COUNT in front and BOTH after a pair of mode words.
    bool ParseMatch(COperandCursor& operands, bool lookup);

    // The key of a record of input 0 or 1: the bytes of its range, cut short
    // at the record's end.
    std::string_view Key(const std::string& record, int input) const;
    // Below zero, zero or above zero, as the left key goes before, equals or
    // follows the right one. Under PAD both keys read as if they went on
    // with pad characters without end.
    int Compare(std::string_view left, std::string_view right) const;
    // A message 2041 for a key out of sequence; the stage then returns 3.
    int OutOfSequence(const char* kind, std::string_view key);

    bool m_bCount = false;
    bool m_bBoth = false;
    bool m_bMaster = false;
    bool m_bDetails = false;
    bool m_bMasterDetails = false;
    bool m_bDetailsMaster = false;

private:
    bool ParseKeys(COperandCursor& operands);
    bool ReadRange(COperandCursor& operands, int input);

    bool m_bPad = false;
    char m_cPad = ' ';
    // 1-based, inclusive; the default is the whole record.
    int64_t m_nFrom[2] = {1, 1};
    int64_t m_nTo[2] = {2147483647, 2147483647};
};
