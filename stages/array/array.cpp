// array name [BUFFER|NOBUFFER] [APPEND | FROM n]
// Reads or stores the items of an array of the program. This interpreter has
// no array objects: as a source no array is ever found (2068); as a sink the
// stage refuses at once, so no change is queued that could not be written.
#include "stages/common/collectionstage.h"

namespace {

class CRexxArray : public CCollectionStage {
public:
    using CCollectionStage::CCollectionStage;

protected:
    const char* Word() const override { return "array"; }
    int NameMode() const override { return 2; }
    int Count(const std::string& name) override { return Services().GetArraySize(name); }
    bool List(const std::string& name, std::vector<std::string>* items) override
    {
        return Services().GetArrayList(name, items);
    }
    int Item(const std::string& name, int n, std::string* item) override
    {
        return Services().GetArrayItem(name, n, item);
    }
    int EntryKind() const override { return CRexxEntry::KIND_ARRAY; }
    bool AcceptRole(bool source) override
    {
        if (source)
            return true;
        return Error(msg::kFreeText, "Arrays are not available with this REXX interpreter: the array stage "
                                     "cannot store records.");
    }
};

}  // namespace

DUCTORA_PLUGIN(CRexxArray, CArrayApp)
