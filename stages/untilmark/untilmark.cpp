// Untilmark [CASEI(...)|ZONE(...)] [STRING|REGEX|PATTERN] target
// Writes the records before the mark to its primary output, and the mark
// with every record after it to its secondary output; without a reader
// there it stops at the mark.
#include "stages/common/marksplitter.h"

namespace {

class CUntilmark : public CMarkSplitter {
public:
    explicit CUntilmark(SStageHandle* handle) : CMarkSplitter(handle, 1) {}
};

}  // namespace

DUCTORA_PLUGIN(CUntilmark, CUntilmarkApp)
