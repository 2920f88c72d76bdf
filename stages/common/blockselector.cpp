// between, inside and outside: the operands (input-group prefix, begin
// target, end target or record count) and the block state per record.
#include "stages/common/blockselector.h"

#include <climits>

CBlockSelector::CBlockSelector(SStageHandle* handle, SRouting routing, int leastCount, bool countAfterBegin,
                               CRecordTarget::EmptyRule emptyRule)
    : CStageBase(handle),
      m_Routing(routing),
      m_nLeastCount(leastCount),
      m_bCountAfterBegin(countAfterBegin),
      m_BeginTarget(emptyRule, true),
      m_EndTarget(emptyRule, true)
{
}

bool CBlockSelector::Parse(COperandCursor& operands)
{
    SetInputs(1, 1);
    SetOutputs(1, 2);
    if (!operands.GroupPrefix())
        return false;
    if (operands.AtEnd())
        return Error(msg::kDelimitedStringMissing);
    m_BeginTarget.ParseKind(operands);
    if (!m_BeginTarget.ParseTarget(operands))
        return false;
    if (operands.AtEnd())
        return Error(msg::kDelimitedStringMissing);
    if (!m_EndTarget.ParseKind(operands)) {
        bool isCount = false;
        if (!ParseCount(operands, &isCount))
            return false;
        if (isCount)
            return operands.End();
    }
    if (!m_EndTarget.ParseTarget(operands))
        return false;
    return operands.End();
}

// A number is the record count; anything else that does not read as one is
// the end target (so 5x is a string delimited by 5).
bool CBlockSelector::ParseCount(COperandCursor& operands, bool* isCount)
{
    const char* const start = operands.Rest();
    std::string text;
    SIntegerArg count(operands.Stage());
    count.m_cursor = operands.Position();
    count.m_out = &text;
    count.m_report = false;
    count.m_signed = false;
    count.m_minPositive = m_nLeastCount;
    count.m_maxPositive = INT_MAX;
    if (!Services().GetIntegerText(&count)) {
        operands.SetPosition(start);
        return true;
    }
    if (!Services().ConvertInteger(&count)) {
        operands.SetPosition(start);
        // Out of range has said so; not a number is the end target.
        return count.m_code == ARG_INVALID;
    }
    const int n = count.m_value;
    m_bEndTarget = false;
    m_nBlockLength = m_bCountAfterBegin ? n : n - 1;
    *isCount = true;
    return true;
}

int CBlockSelector::Decide()
{
    if (m_bInBlock) {
        if (m_bEndTarget) {
            // The begin record is never tested against the end target.
            const int end = m_EndTarget.Test(m_sRecord);
            if (end < 0)
                return -1;
            if (end == 0)
                return m_Routing.inside;
            m_bInBlock = false;
            return m_Routing.end;
        }
        if (m_nCounted < m_nBlockLength) {
            ++m_nCounted;
            return m_Routing.inside;
        }
        // The block is complete: this record may begin the next one.
        m_bInBlock = false;
    }
    const int begin = m_BeginTarget.Test(m_sRecord);
    if (begin < 0)
        return -1;
    if (begin == 0)
        return m_Routing.outside;
    m_bInBlock = true;
    m_nCounted = 0;
    return m_Routing.begin;
}

int CBlockSelector::Run()
{
    // With an input group the record read is its part, and the whole
    // record is what is written.
    while (Services().GetOpenOutputCount() != 0 && PeekTo(0, &m_sRecord)) {
        const int stream = Decide();
        if (stream < 0)
            return RC_ERROR;
        Output(stream, m_sRecord);
        Release(0);
    }
    return RC_OK;
}
