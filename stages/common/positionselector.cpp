// take and drop: the operands, the three record routines, and the runs that
// end before reading because no record could go anywhere but nowhere.
#include "stages/common/positionselector.h"

#include <climits>

CPositionSelector::CPositionSelector(SStageHandle* handle, int selected)
    : CStageBase(handle), m_nSelected(selected), m_nOther(1 - selected)
{
}

bool CPositionSelector::Parse(COperandCursor& operands)
{
    SetInputs(1, 1);
    SetOutputs(1, 2);
    switch (operands.Choice({{"FIRST"}, {"LAST"}, {"ALL", "*"}})) {
    case 1:
        m_nMode = MODE_LAST;
        m_pfnRecord = &CPositionSelector::RecordLast;
        break;
    case 2:
        m_nMode = MODE_ALL;
        m_pfnRecord = &CPositionSelector::RecordAll;
        return operands.End();
    default:
        m_nMode = MODE_FIRST;
        m_pfnRecord = &CPositionSelector::RecordFirst;
        break;
    }
    m_nCount = 1;
    if (!operands.AtEnd() && !operands.Integer(&m_nCount, 0, INT_MAX))
        return false;
    return operands.End();
}

bool CPositionSelector::RecordFirst()
{
    if (m_nDone < m_nCount) {
        Output(m_nSelected, m_sRecord);
        // Severed at once, so that take without a secondary stops here.
        if (++m_nDone == m_nCount)
            SeverOutput(m_nSelected);
        return true;
    }
    return Output(m_nOther, m_sRecord);
}

bool CPositionSelector::RecordLast()
{
    // Holds at most n + 1: the oldest goes once it is known not to be last.
    m_HeldRecords.push_back(m_sRecord);
    if (m_HeldRecords.size() > static_cast<size_t>(m_nCount)) {
        Output(m_nOther, m_HeldRecords.front());
        m_HeldRecords.pop_front();
    }
    return true;
}

bool CPositionSelector::RecordAll()
{
    Output(m_nSelected, m_sRecord);
    return true;
}

int CPositionSelector::Run()
{
    // Which outputs can get records at all: ALL sends nothing to the other
    // output, a count of 0 nothing to the selected one.
    const bool allSelected = m_nMode == MODE_ALL;
    const bool noneSelected = m_nMode != MODE_ALL && m_nCount == 0;
    const bool noneToSecondary = m_nSelected == 1 ? noneSelected : allSelected;
    const bool allToSecondary = m_nSelected == 1 ? allSelected : noneSelected;
    if (noneToSecondary && IsOutputConnected(1))
        SeverOutput(1);
    if (allToSecondary && !IsOutputConnected(1))
        return RC_OK;

    while (Services().GetOpenOutputCount() != 0 && PeekTo(0, &m_sRecord) && (this->*m_pfnRecord)())
        Release(0);
    SeverOutput(m_nOther);
    for (const std::string& record : m_HeldRecords)
        if (!Output(m_nSelected, record))
            break;
    return RC_OK;
}
