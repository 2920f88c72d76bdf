// Sincemark [CASEI(...)|ZONE(...)] [STRING|REGEX|PATTERN] [target]
// Writes the records before the mark to its secondary output, and the mark
// with every record after it to its primary output.
#include "stages/common/marksplitter.h"

namespace {

class CSincemark : public CMarkSplitter {
public:
    explicit CSincemark(SStageHandle* handle) : CMarkSplitter(handle, 0) {}
};

}  // namespace

DUCTORA_PLUGIN(CSincemark, CSincemarkApp)
