// buffer [REVERSE] [n [separator]]
// Collects records into groups, a group ending at an empty record or at end
// of file, and writes each group n times with the separator between copies.
#include <climits>
#include <deque>
#include <string>

#include "engine/plugin.h"

namespace {

class CBuffer : public CStageBase {
public:
    using CStageBase::CStageBase;

    bool Parse(COperandCursor& operands) override
    {
        SetInputs(1, 1);
        SetOutputs(1, 1);
        if (operands.Keyword({"REVERSE", "REV"}))
            m_bReverse = true;
        if (!operands.AtEnd()) {
            if (!operands.Integer(&m_nCount, 1, INT_MAX))
                return false;
            if (!operands.AtEnd() && !operands.String(&m_sSeparator, true, SStringArg::LENGTH_UP_TO_MAX, 0))
                return false;
        }
        return operands.End();
    }

    int Run() override
    {
        std::string record;
        while (IsOutputConnected(0) && PeekTo(0, &record)) {
            if (record.empty()) {
                WriteGroup();
            } else if (m_bReverse) {
                m_group.push_front(record);
            } else {
                m_group.push_back(record);
            }
            Release(0);
        }
        WriteGroup();
        return RC_OK;
    }

private:
    void WriteGroup()
    {
        if (m_group.empty())
            return;
        for (int copy = 1; copy <= m_nCount; ++copy) {
            for (const std::string& record : m_group) {
                if (!Output(0, record))
                    break;
            }
            if (copy < m_nCount && !Output(0, m_sSeparator))
                break;
        }
        m_group.clear();
    }

    bool m_bReverse = false;
    int m_nCount = 1;
    std::string m_sSeparator;
    std::deque<std::string> m_group;
};

}  // namespace

DUCTORA_PLUGIN(CBuffer, CBufferApp)
