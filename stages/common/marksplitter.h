#pragma once
// The split at a mark of Sincemark and Untilmark: the first record that
// matches the target is the mark; the records before it go to one output,
// the mark and every record after it to the other. Sincemark writes the
// mark onwards to its primary output, Untilmark to its secondary, and
// Untilmark stops at the first of them that its secondary refuses.
#include <string>

#include "engine/plugin.h"
#include "stages/common/recordtarget.h"

class CMarkSplitter : public CStageBase {
public:
    // `markOutput` receives the mark and the records after it (Sincemark 0,
    // Untilmark 1).
    CMarkSplitter(SStageHandle* handle, int markOutput);

    bool Parse(COperandCursor& operands) override;
    int Run() override;

private:
    // 1 for the mark, 0 for any other record, -1 after a matcher failure.
    int IsMark();

    const int m_nMarkOutput;
    CRecordTarget m_Target;
    bool m_bNoTarget = false;
    std::string m_sRecord;
};
