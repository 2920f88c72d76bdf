// spreado [STOP ALLEOF|ANYEOF|n]
// Writes every record of its input to every output, in stream order, and
// releases it only when all of them took it.
#include <climits>
#include <string>
#include <vector>

#include "engine/plugin.h"
#include "stages/common/stopcount.h"

namespace {

class CSpreado : public CStageBase {
public:
    using CStageBase::CStageBase;

    bool Parse(COperandCursor& operands) override
    {
        SetInputs(1, 1);
        SetOutputs(1, kManyStreams);
        if (operands.AtEnd())
            return true;
        if (!operands.Keyword({"STOP"})) {
            std::string word = operands.PeekWord();
            return Error(msg::kOperandExpected, word.c_str(), "STOP");
        }
        operands.SkipBlanks();
        if (StartsNumber(operands.Rest())) {
            int n = 0;
            if (!operands.Integer(&n, 1, INT_MAX))
                return false;
            m_nStop = static_cast<unsigned>(n);
        } else if (operands.AtEnd()) {
            return Error(msg::kOperandMissing, "");
        } else {
            switch (operands.Choice({{"ALLEOF", "ALL"}, {"ANYEOF", "ANY"}})) {
            case 0:
                break;
            case 1:
                m_nStop = 1;
                break;
            default: {
                std::string word = operands.PeekWord();
                return Error(msg::kOperandInvalid, word.c_str());
            }
            }
        }
        return operands.End();
    }

    int Run() override
    {
        const unsigned outputs = static_cast<unsigned>(OutputCount());
        if (m_nStop > outputs)
            m_nStop = outputs;
        std::string record;
        // Looked at once a record, then kept as outputs refuse: a record
        // costs one look at the outputs, not one for each output written.
        std::vector<bool> gone(outputs);
        while (PeekTo(0, &record)) {
            unsigned count = 0;
            for (unsigned i = 0; i < outputs; ++i) {
                gone[i] = !IsOutputConnected(static_cast<int>(i));
                count += gone[i] ? 1 : 0;
            }
            for (unsigned i = 0; i < outputs; ++i) {
                if (count >= m_nStop)
                    return RC_OK;
                // A severed output refuses; the others still get the record.
                if (!gone[i] && !Output(static_cast<int>(i), record)) {
                    gone[i] = true;
                    ++count;
                }
            }
            Release(0);
        }
        return RC_OK;
    }

private:
    unsigned m_nStop = INT_MAX;
};

}  // namespace

DUCTORA_PLUGIN(CSpreado, CSpreadoApp)
