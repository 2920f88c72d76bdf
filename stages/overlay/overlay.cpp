// overlay [SPACE | c]
// Reads one record from each input in turn and writes one record laid from
// them: where the record built so far holds the pad character, the next
// record's character shows through.
#include <string>

#include "engine/plugin.h"

namespace {

class COverlay : public CStageBase {
public:
    using CStageBase::CStageBase;

    bool Parse(COperandCursor& operands) override
    {
        SetInputs(2, 4096);
        SetOutputs(1, 1);
        if (operands.AtEnd())
            return true;
        if (!operands.Keyword({"SPACE"}) && !operands.Char(&m_cPad))
            return false;
        return operands.End();
    }

    int Run() override
    {
        std::string record;
        std::string result;
        while (IsOutputConnected(0)) {
            bool any = false;
            bool connected = false;
            for (int i = 0; i < InputCount(); ++i) {
                if (!IsInputConnected(i))
                    continue;
                connected = true;
                if (!PeekTo(i, &record))
                    continue;
                if (!any)
                    result = record;
                else
                    Lay(record, &result);
                any = true;
                Release(i);
            }
            if (!connected || !any)
                return RC_OK;
            if (!Output(0, result))
                return RC_OK;
        }
        return RC_OK;
    }

private:
    void Lay(const std::string& over, std::string* result) const
    {
        const size_t common = std::min(over.size(), result->size());
        for (size_t k = 0; k < common; ++k) {
            if ((*result)[k] == m_cPad)
                (*result)[k] = over[k];
        }
        if (over.size() > result->size())
            result->append(over, result->size(), std::string::npos);
    }

    char m_cPad = ' ';
};

}  // namespace

DUCTORA_PLUGIN(COverlay, COverlayApp)
