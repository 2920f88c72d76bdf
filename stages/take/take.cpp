// take [FIRST|LAST] [n] | take ALL|*
// Writes the first n records (the last n, or all) to its primary output and
// the others to its secondary output; without a secondary it stops reading
// once it has its first n records.
#include "stages/common/positionselector.h"

namespace {

class CTake : public CPositionSelector {
public:
    explicit CTake(SStageHandle* handle) : CPositionSelector(handle, 0) {}
};

}  // namespace

DUCTORA_PLUGIN(CTake, CTakeApp)
