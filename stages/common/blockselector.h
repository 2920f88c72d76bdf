#pragma once
// The block selection of between, inside and outside: a block begins with a
// record that matches the begin target and ends with the next record that
// matches the end target, or after a number of records. The stages differ
// in where they write the begin record, the records inside the block, the
// end record and the records outside the blocks, and in the least count.
#include <string>

#include "engine/plugin.h"
#include "stages/common/recordtarget.h"

class CBlockSelector : public CStageBase {
public:
    // The output of each kind of record.
    struct SRouting {
        int begin;
        int inside;
        int end;
        int outside;
    };
    // `leastCount` is the smallest record count; with `countAfterBegin` the
    // count is of the records after the begin record (else the begin record
    // is one of them). `emptyRule` says which empty targets are accepted.
    CBlockSelector(SStageHandle* handle, SRouting routing, int leastCount, bool countAfterBegin,
                   CRecordTarget::EmptyRule emptyRule);

    bool Parse(COperandCursor& operands) override;
    int Run() override;

private:
    bool ParseCount(COperandCursor& operands, bool* isCount);
    // The output of the record just peeked, or -1 after a matcher failure.
    int Decide();

    const SRouting m_Routing;
    const int m_nLeastCount;
    const bool m_bCountAfterBegin;
    CRecordTarget m_BeginTarget;
    CRecordTarget m_EndTarget;
    bool m_bEndTarget = true;  // the block ends at an end target, not after a count
    int m_nBlockLength = 0;    // count form: the records inside a block after its begin record
    int m_nCounted = 0;
    bool m_bInBlock = false;
    std::string m_sRecord;
};
