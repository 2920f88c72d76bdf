#pragma once
// Zones of a record that unique compares and translate changes: one zone, or
// a list of zones in parentheses, each a column range, or WORDS or FIELDS
// and a range, after an optional WORDSEPARATOR or FIELDSEPARATOR whose set
// stays in force for the zones after it.
#include <functional>
#include <string>
#include <vector>

#include "engine/plugin.h"

class CZoneStage : public CStageBase {
public:
    using CStageBase::CStageBase;

protected:
    // Reads the zones at the cursor into `zones` (none when no zone stands
    // there). `reportColumnsInList`: a column range in a list that is no
    // range says why. `afterRange` reads what may follow a zone's range.
    bool ParseZones(COperandCursor& operands, std::vector<SZone>* zones, const SZone& defaults,
                    bool reportColumnsInList, const std::function<bool(COperandCursor&, SZone&, bool)>& afterRange);

    // The 0-based positions of a zone in a record: `from` is -1 when the
    // record has no such part.
    static void Locate(const SZone& zone, const std::string& record, int* from, int* to);
    // The text of a zone in a record.
    static void Cut(const SZone& zone, const std::string& record, std::string* part);
};
