// inside [CASEI(...)|ZONE(...)] [kind] begin {[kind] end | n}
// Writes the records strictly inside each block (after the begin record,
// before the end record, or the n records after the begin record) to its
// primary output, and every other record to its secondary output.
#include "stages/common/blockselector.h"

namespace {

class CInside : public CBlockSelector {
public:
    explicit CInside(SStageHandle* handle)
        : CBlockSelector(handle, {1, 0, 1, 1}, 0, true, CRecordTarget::EMPTY_STRING_ONLY)
    {
    }
};

}  // namespace

DUCTORA_PLUGIN(CInside, CInsideApp)
