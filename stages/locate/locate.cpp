// locate [ANYCASE] [group | (group ...)] [kind] [target] [n [BEFORE|AFTER|BOTH] [separator]]
// Writes the records a target is found in to its primary output and every
// other record to its secondary output.
#include "stages/common/selector.h"

namespace {

class CLocate : public CSelectionStage {
public:
    explicit CLocate(SStageHandle* handle) : CSelectionStage(handle, 0) {}
};

}  // namespace

DUCTORA_PLUGIN(CLocate, CLocateApp)
