// Omitor: locate with its outputs exchanged. The records a target is found
// in go to the secondary output (dropped when it is not connected), every
// other record to the primary output.
#include "stages/common/selector.h"

namespace {

class COmitor : public CSelectionStage {
public:
    explicit COmitor(SStageHandle* handle) : CSelectionStage(handle, 1) {}
};

}  // namespace

DUCTORA_PLUGIN(COmitor, COmitorApp)
