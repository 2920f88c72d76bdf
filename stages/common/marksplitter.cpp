// Sincemark and Untilmark: the operands (input-group prefix, kind, target)
// and the one pass that switches the output at the mark.
#include "stages/common/marksplitter.h"

CMarkSplitter::CMarkSplitter(SStageHandle* handle, int markOutput)
    : CStageBase(handle), m_nMarkOutput(markOutput), m_Target(CRecordTarget::EMPTY_AS_WRITTEN, false)
{
}

bool CMarkSplitter::Parse(COperandCursor& operands)
{
    SetInputs(1, 1);
    SetOutputs(1, 2);
    if (operands.AtEnd()) {
        m_bNoTarget = true;
        return true;
    }
    if (!operands.GroupPrefix())
        return false;
    if (operands.AtEnd()) {
        // A prefix alone is no target for Sincemark; Untilmark wants one.
        if (m_nMarkOutput == 1)
            return Error(msg::kDelimitedStringMissing);
        m_bNoTarget = true;
        return true;
    }
    m_Target.ParseKind(operands);
    if (!m_Target.ParseTarget(operands))
        return false;
    return operands.End();
}

int CMarkSplitter::IsMark()
{
    // Without a target the first record with something in it is the mark.
    if (m_bNoTarget)
        return m_sRecord.empty() ? 0 : 1;
    return m_Target.Test(m_sRecord);
}

int CMarkSplitter::Run()
{
    bool found = false;
    int stream = 1 - m_nMarkOutput;
    while (Services().GetOpenOutputCount() != 0 && PeekTo(0, &m_sRecord)) {
        if (!found) {
            const int mark = IsMark();
            if (mark < 0)
                return RC_ERROR;
            if (mark == 1) {
                found = true;
                stream = m_nMarkOutput;
            }
        }
        // Untilmark leaves a record its secondary refuses on its input, so
        // that the stages before it see their output end there.
        if (!Output(stream, m_sRecord) && stream == 1 && m_nMarkOutput == 1)
            break;
        Release(0);
    }
    return RC_OK;
}
