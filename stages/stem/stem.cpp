// stem name [BUFFER|NOBUFFER] [APPEND | FROM n]
// First in a pipeline it writes the elements name.1 to name.n (n = name.0);
// anywhere else it passes its records on and, once the run is over, stores
// them as the stem's elements (behind the existing ones with APPEND).
#include "stages/common/collectionstage.h"

namespace {

class CStem : public CCollectionStage {
public:
    using CCollectionStage::CCollectionStage;

protected:
    const char* Word() const override { return "stem"; }
    int NameMode() const override { return 1; }
    int Count(const std::string& name) override { return Services().GetStemCount(name); }
    bool List(const std::string& name, std::vector<std::string>* items) override
    {
        return Services().GetStemList(name, items);
    }
    int Item(const std::string& name, int n, std::string* item) override
    {
        return Services().GetStemItem(name, n, item);
    }
    int EntryKind() const override { return CRexxEntry::KIND_STEM; }
};

}  // namespace

DUCTORA_PLUGIN(CStem, CStemApp)
