// Gathero
// Writes each record from whichever input offers one first, so records leave
// in the order their writers offered them.
#include <string>

#include "engine/plugin.h"

namespace {

class CGathero : public CStageBase {
public:
    using CStageBase::CStageBase;

    bool Parse(COperandCursor& operands) override
    {
        SetInputs(1, 4096);
        SetOutputs(1, 1);
        if (!operands.AtEnd())
            return Error(msg::kUnexpectedArgument, Operands());
        return true;
    }

    int Run() override
    {
        while (IsOutputConnected(0)) {
            const int stream = PeekAny(&m_sRecord);
            if (stream < 0 || !Output(0, m_sRecord))
                break;
            Release(stream);
        }
        return RC_OK;
    }

private:
    std::string m_sRecord;
};

}  // namespace

DUCTORA_PLUGIN(CGathero, CGatheroApp)
