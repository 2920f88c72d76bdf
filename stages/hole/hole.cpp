// hole: reads and discards every record on any of its inputs until none is
// connected any longer, and writes nothing. Its output, when connected, sees
// end of file only when the stage ends.
#include <string>

#include "engine/plugin.h"

namespace {

class CHole : public CStageBase {
public:
    using CStageBase::CStageBase;

    bool Parse(COperandCursor& operands) override
    {
        SetInputs(1, 4096);
        SetOutputs(0, 1);
        return operands.End();
    }

    int Run() override
    {
        std::string record;
        while (ReadAny(&record)) {
        }
        return RC_OK;
    }
};

}  // namespace

DUCTORA_PLUGIN(CHole, CHoleApp)
