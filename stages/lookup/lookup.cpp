// lookup [COUNT] [PAD c|NOPAD] [range [range]] [MASTER|DETAILS [DETAILS|MASTER] [BOTH]]
// Reads every master of its secondary input first, then looks each detail
// of its primary input up among them: matched records to output 0, details
// without a master to output 1, masters no detail matched (or, with COUNT,
// every master with its count) to output 2.
#include <algorithm>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "stages/common/matchstage.h"

namespace {

struct SMaster {
    std::string m_sRecord;
    std::string_view m_key;
    long long m_nCount = 0;
};

class CLookup : public CMatchStage {
public:
    using CMatchStage::CMatchStage;

    bool Parse(COperandCursor& operands) override { return ParseMatch(operands, true); }

    int Run() override
    {
        if (!ReadMasters())
            return RC_ERROR;
        MatchDetails();
        SeverOutput(0);
        SeverOutput(1);
        ReportMasters();
        return RC_OK;
    }

private:
    bool ReadMasters()
    {
        std::string record;
        while (Services().GetOpenOutputCount() != 0 && ReadTo(1, &record)) {
            const std::string_view key = Key(record, 1);
            if (!m_masters.empty()) {
                // Under PAD the order is that of the padded keys, the one the
                // details are matched with.
                const int order = Compare(key, m_masters.back().m_key);
                if (order < 0) {
                    OutOfSequence("MASTER", key);
                    return false;
                }
                if (order == 0)
                    continue;
            }
            m_masters.push_back({std::move(record), {}, 0});
            SMaster& master = m_masters.back();
            master.m_key = Key(master.m_sRecord, 1);
            record.clear();
        }
        return true;
    }

    SMaster* Find(std::string_view key)
    {
        // The masters arrive in ascending order, so the first master with an
        // equal key is found by a binary search.
        auto at = std::lower_bound(m_masters.begin(), m_masters.end(), key,
                                   [this](const SMaster& m, std::string_view k) { return Compare(m.m_key, k) < 0; });
        if (at == m_masters.end() || Compare(at->m_key, key) != 0)
            return nullptr;
        return &*at;
    }

    void MatchDetails()
    {
        std::string detail;
        SMaster* previous = nullptr;
        while (Services().GetOpenOutputCount() != 0 && PeekTo(0, &detail)) {
            SMaster* master = Find(Key(detail, 0));
            if (master == nullptr) {
                Output(1, detail);
                Release(0);
                continue;
            }
            ++master->m_nCount;
            const bool newRun = previous == nullptr || Compare(master->m_key, previous->m_key) != 0;
            if (m_bMasterDetails) {
                if (m_bBoth || newRun)
                    Output(0, master->m_sRecord);
                Output(0, detail);
            } else if (m_bMaster) {
                if (newRun)
                    Output(0, master->m_sRecord);
            } else if (m_bDetails) {
                Output(0, detail);
            } else {
                if (previous != nullptr && (m_bBoth || newRun))
                    Output(0, previous->m_sRecord);
                Output(0, detail);
            }
            previous = master;
            Release(0);
        }
        // The last run's master comes after its details.
        if (m_bDetailsMaster && previous != nullptr)
            Output(0, previous->m_sRecord);
    }

    void ReportMasters()
    {
        for (size_t i = 0; i < m_masters.size();) {
            const SMaster& first = m_masters[i];
            long long count = 0;
            size_t j = i;
            for (; j < m_masters.size() && Compare(m_masters[j].m_key, first.m_key) == 0; ++j)
                count += m_masters[j].m_nCount;
            i = j;
            if (m_bCount) {
                char number[32];
                std::snprintf(number, sizeof number, "%10lld ", count);
                if (!Output(2, number + first.m_sRecord))
                    return;
            } else if (count == 0 && !Output(2, first.m_sRecord)) {
                return;
            }
        }
    }

    // Entries never move, so the keys may point into their records.
    std::deque<SMaster> m_masters;
};

}  // namespace

DUCTORA_PLUGIN(CLookup, CLookupApp)
