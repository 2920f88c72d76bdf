#pragma once
// sort [COUNT|UNIQUE] [PAD c|NOPAD] [ANYCASE] [A|D | key [A|D] [PAD c|NOPAD] ...]
// Reads every record, then writes them ordered by their keys; a stable sort,
// so records with equal keys keep their arrival order. UNIQUE writes the
// first record of each group of equal keys, COUNT that record after the
// group's size.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/plugin.h"
#include "stages/sort/recordstore.h"

class CSort : public CStageBase {
public:
    using CStageBase::CStageBase;

    // One sort key: columns, 1-based and inclusive.
    struct m_Position {
        int m_nStart;
        int m_nEnd;
        char m_cPad;
        bool m_bPad;
        bool m_bAscending;
    };

    // One record of the sort index: the record's first key bytes in an order
    // that agrees with the key comparison, then the record in the store.
    struct SEntry {
        uint64_t m_nPrefix;
        const char* m_pRecord;
    };

    bool Parse(COperandCursor& operands) override;
    int Run() override;

    // Negative, zero or positive as `left` goes before, with or after `right`
    // (each key's order applied).
    int Compare(std::string_view left, std::string_view right) const;
    bool Equal(std::string_view left, std::string_view right) const { return Compare(left, right) == 0; }
    uint64_t Prefix(std::string_view record) const;

private:
    bool ParseKeys(COperandCursor& operands);
    bool ParsePad(COperandCursor& operands, m_Position* key);
    bool CheckOverlap();
    void SortIndex();
    int WriteRecords();
    int WriteGroups();

    std::string m_sRecord;
    bool m_bCount = false;
    bool m_bUnique = false;
    bool m_bAnycase = false;
    std::vector<m_Position> m_Keys;
    CRecordStore m_Store;
    std::vector<SEntry> m_Index;
};
