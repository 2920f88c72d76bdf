#pragma once
// sort [COUNT|UNIQUE] [PAD c|NOPAD] [ANYCASE] [A|D | key [A|D] [PAD c|NOPAD] ...]
// Reads every record, then writes them ordered by their keys; a stable sort,
// so records with equal keys keep their arrival order. UNIQUE writes the
// first record of each group of equal keys, COUNT that record after the
// group's size.
#include <string>
#include <string_view>
#include <vector>

#include "engine/plugin.h"
#include "stages/sort/recordstore.h"
#include "stages/sort/sortindex.h"
#include "stages/sort/sortkeys.h"

class CSort : public CStageBase {
public:
    using CStageBase::CStageBase;

    bool Parse(COperandCursor& operands) override;
    int Run() override;

private:
    bool ParseKeys(COperandCursor& operands);
    bool ParsePad(COperandCursor& operands, SSortKey* key);
    bool CheckOverlap();
    bool Equal(std::string_view left, std::string_view right) const { return m_Keys.Compare(left, right) == 0; }
    int WriteRecords();
    int WriteGroups();

    std::string m_sRecord;
    bool m_bCount = false;
    bool m_bUnique = false;
    CSortKeys m_Keys;
    CRecordStore m_Store;
    CSortIndex m_Index{m_Keys};
};
