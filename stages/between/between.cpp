// between [CASEI(...)|ZONE(...)] [kind] begin {[kind] end | n}
// Writes each block, from the record that matches the begin target to the
// one that matches the end target (or n records in all), to its primary
// output, and the records outside the blocks to its secondary output.
#include "stages/common/blockselector.h"

namespace {

class CBetween : public CBlockSelector {
public:
    explicit CBetween(SStageHandle* handle)
        : CBlockSelector(handle, {0, 0, 0, 1}, 2, false, CRecordTarget::EMPTY_STRING_ONLY)
    {
    }
};

}  // namespace

DUCTORA_PLUGIN(CBetween, CBetweenApp)
