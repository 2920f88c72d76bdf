// literal [PREFACE|PREF|APPEND|APP] [string | character range]
// Writes one record of its own before (or after) the records it copies from
// its input to its output. Each input record is peeked, written and only then
// released, so the stage adds no delay to the flow.
#include <string>

#include "engine/plugin.h"

namespace {

class CLiteral : public CStageBase {
public:
    using CStageBase::CStageBase;

    bool Parse(COperandCursor& operands) override
    {
        SetInputs(0, 1);
        SetOutputs(1, 1);
        m_bAppend = operands.Choice({{"PREFACE", "PREF"}, {"APPEND", "APP"}}) == 1;
        if (!operands.AtEnd() && !operands.String(&m_sLiteral, false, SStringArg::LENGTH_UP_TO_MAX) &&
            !operands.CharRange(&m_sLiteral))
            return false;
        return operands.End();
    }

    int Run() override
    {
        if (!m_bAppend)
            Output(0, m_sLiteral);
        std::string record;
        while (IsOutputConnected(0) && PeekTo(0, &record) && Output(0, record))
            Release(0);
        if (m_bAppend)
            Output(0, m_sLiteral);
        return RC_OK;
    }

private:
    std::string m_sLiteral;
    bool m_bAppend = false;
};

}  // namespace

DUCTORA_PLUGIN(CLiteral, CLiteralApp)
