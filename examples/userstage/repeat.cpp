// repeat n
// Writes each input record n times (1 to 1000) to its output. Each record is
// peeked, written n times and only then released, so the stage before it
// learns that its record was taken once every copy is gone.
#include <string>

#include "engine/plugin.h"

namespace {

class CRepeat : public CStageBase {
public:
    using CStageBase::CStageBase;

    bool Parse(COperandCursor& operands) override
    {
        SetInputs(1, 1);
        SetOutputs(1, 1);
        // Integer issues the message for a missing, malformed or out-of-range count.
        return operands.Integer(&m_nCount, 1, 1000) && operands.End();
    }

    int Run() override
    {
        std::string record;
        while (PeekTo(0, &record)) {
            for (int i = 0; i < m_nCount; ++i) {
                // The reader has gone: so has the reason to go on.
                if (!Output(0, record))
                    return RC_OK;
            }
            Release(0);
        }
        return RC_OK;
    }

private:
    int m_nCount = 1;
};

}  // namespace

DUCTORA_PLUGIN(CRepeat, CRepeatApp)
