// outside [CASEI(...)|ZONE(...)] [kind] begin {[kind] end | n}
// Writes the records outside the blocks to its primary output and the
// blocks, begin and end records with them, to its secondary output.
#include "stages/common/blockselector.h"

namespace {

class COutside : public CBlockSelector {
public:
    explicit COutside(SStageHandle* handle)
        : CBlockSelector(handle, {1, 1, 1, 0}, 2, false, CRecordTarget::EMPTY_ANY_KIND)
    {
    }
};

}  // namespace

DUCTORA_PLUGIN(COutside, COutsideApp)
