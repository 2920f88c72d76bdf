// collate [PAD c|NOPAD] [range [range]] [MASTER|DETAILS [DETAILS|MASTER]]
// Merges masters on its primary input with details on its secondary input,
// both in ascending key order: matched records to output 0, masters without
// a detail to output 1, details without a master to output 2.
#include <string>

#include "stages/common/matchstage.h"

namespace {

class CCollate : public CMatchStage {
public:
    using CMatchStage::CMatchStage;

    bool Parse(COperandCursor& operands) override { return ParseMatch(operands, false); }

    int Run() override
    {
        bool needMaster = true;
        bool needDetail = true;
        bool matched = false;
        std::string master;
        std::string detail;
        for (;;) {
            if (Services().GetOpenOutputCount() == 0)
                return RC_OK;
            if (needMaster) {
                if (!PeekTo(0, &master)) {
                    // No more masters: a detail on hand has none.
                    if (!needDetail) {
                        Output(2, detail);
                        Release(1);
                    }
                    break;
                }
                if (!TakeMasterKey(master))
                    return RC_ERROR;
                needMaster = false;
            }
            if (needDetail) {
                if (!PeekTo(1, &detail)) {
                    EndMaster(master, matched);
                    break;
                }
                if (!TakeDetailKey(detail))
                    return RC_ERROR;
                needDetail = false;
            }
            const int order = Compare(Key(detail, 1), Key(master, 0));
            if (order == 0) {
                if (m_bDetailsMaster) {
                    Output(0, detail);
                } else {
                    if (!matched && m_bMaster)
                        Output(0, master);
                    if (m_bDetails)
                        Output(0, detail);
                }
                Release(1);
                matched = true;
                needDetail = true;
            } else if (order > 0) {
                EndMaster(master, matched);
                needMaster = true;
                matched = false;
            } else {
                // The keys are checked in the order they are matched in, so
                // a detail below its master has none; it is never dropped.
                Output(2, detail);
                Release(1);
                needDetail = true;
            }
        }
        return Drain(0, 1) && Drain(1, 2) ? RC_OK : RC_ERROR;
    }

private:
    // The master has all its details: after them under DETAILS MASTER, or
    // to output 1 when none came.
    void EndMaster(const std::string& master, bool matched)
    {
        if (!matched)
            Output(1, master);
        else if (m_bDetailsMaster)
            Output(0, master);
        Release(0);
    }

    bool TakeMasterKey(const std::string& master)
    {
        const std::string_view key = Key(master, 0);
        // Masters are strictly ascending: a repeated key is out of sequence.
        if (m_bMasterSeen && Compare(key, m_sMasterKey) <= 0)
            return OutOfSequence("MASTER", key) == RC_OK;
        m_sMasterKey = key;
        m_bMasterSeen = true;
        return true;
    }

    bool TakeDetailKey(const std::string& detail)
    {
        const std::string_view key = Key(detail, 1);
        if (m_bDetailSeen && Compare(key, m_sDetailKey) < 0)
            return OutOfSequence("DETAIL", key) == RC_OK;
        m_sDetailKey = key;
        m_bDetailSeen = true;
        return true;
    }

    // The rest of one input, checked for its order, to its output; a refused
    // write ends the step.
    bool Drain(int input, int output)
    {
        std::string record;
        while (PeekTo(input, &record)) {
            if (!(input == 0 ? TakeMasterKey(record) : TakeDetailKey(record)))
                return false;
            if (!Output(output, record))
                return true;
            Release(input);
        }
        return true;
    }

    std::string m_sMasterKey;
    std::string m_sDetailKey;
    bool m_bMasterSeen = false;
    bool m_bDetailSeen = false;
};

}  // namespace

DUCTORA_PLUGIN(CCollate, CCollateApp)
