#pragma once
// The selection by position of take and drop: FIRST n, LAST n or ALL records
// go to the selected output, the others to the remaining one. The two stages
// differ only in which output number is the selected one.
#include <deque>
#include <string>

#include "engine/plugin.h"

class CPositionSelector : public CStageBase {
public:
    // `selected` receives the chosen records (take 0, drop 1).
    CPositionSelector(SStageHandle* handle, int selected);

    bool Parse(COperandCursor& operands) override;
    int Run() override;

private:
    enum Mode { MODE_FIRST, MODE_LAST, MODE_ALL };

    // Each handles the record just peeked; false ends the read loop with
    // the record unreleased.
    bool RecordFirst();
    bool RecordLast();
    bool RecordAll();

    const int m_nSelected;
    const int m_nOther;
    bool (CPositionSelector::*m_pfnRecord)() = &CPositionSelector::RecordFirst;
    Mode m_nMode = MODE_FIRST;
    int m_nCount = 1;
    int m_nDone = 0;
    std::string m_sRecord;
    std::deque<std::string> m_HeldRecords;
};
