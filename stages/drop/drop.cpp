// drop [FIRST|LAST] [n] | drop ALL|*
// Discards the first n records (the last n, or all) to its secondary output
// and writes the others to its primary output.
#include "stages/common/positionselector.h"

namespace {

class CDrop : public CPositionSelector {
public:
    explicit CDrop(SStageHandle* handle) : CPositionSelector(handle, 1) {}
};

}  // namespace

DUCTORA_PLUGIN(CDrop, CDropApp)
