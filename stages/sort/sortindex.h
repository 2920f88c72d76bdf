#pragma once
// The sort index: one entry a record, the record's key prefix beside the
// record in the store, so that most comparisons touch neither the records
// nor the heap. The index is sorted in a few runs of arrival order, each
// with a stable sort, and read back through a merge of the runs that takes
// the earlier run on a tie: the whole is a stable sort, and the sorts need a
// work area of a small part of the index only.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "stages/sort/recordstore.h"
#include "stages/sort/sortkeys.h"

struct SSortEntry {
    uint64_t m_nPrefix;
    const char* m_pRecord;  // in the record store
};

class CSortIndex {
public:
    explicit CSortIndex(const CSortKeys& keys) : m_Keys(keys) {}

    void Add(std::string_view record, const char* stored) { m_Entries.push_back({m_Keys.Prefix(record), stored}); }
    size_t Size() const { return m_Entries.size(); }

    // Sorts the runs; `stopping()` true makes every pair compare equal, so
    // that the sort ends at once.
    template <class Stopping>
    void Sort(Stopping stopping)
    {
        const size_t size = m_Entries.size();
        const size_t length = std::max(kShortestRun, (size + kRuns - 1) / kRuns);
        m_Heads.clear();
        m_Ends.clear();
        for (size_t start = 0; start < size; start += length) {
            const size_t end = std::min(size, start + length);
            std::stable_sort(m_Entries.begin() + static_cast<ptrdiff_t>(start),
                             m_Entries.begin() + static_cast<ptrdiff_t>(end),
                             [&](const SSortEntry& a, const SSortEntry& b) { return !stopping() && Before(a, b); });
            m_Heads.push_back(start);
            m_Ends.push_back(end);
        }
    }

    // The next record in sorted order; nullptr after the last.
    const char* Next()
    {
        size_t best = m_Heads.size();
        for (size_t run = 0; run < m_Heads.size(); ++run) {
            if (m_Heads[run] == m_Ends[run])
                continue;
            // Only a record strictly before the best so far replaces it: ties go to the earlier run.
            if (best == m_Heads.size() || Before(m_Entries[m_Heads[run]], m_Entries[m_Heads[best]]))
                best = run;
        }
        if (best == m_Heads.size())
            return nullptr;
        return m_Entries[m_Heads[best]++].m_pRecord;
    }

private:
    static constexpr size_t kRuns = 16;
    static constexpr size_t kShortestRun = 4096;

    bool Before(const SSortEntry& a, const SSortEntry& b) const
    {
        if (a.m_nPrefix != b.m_nPrefix)
            return m_Keys.m_List.front().m_bAscending ? a.m_nPrefix < b.m_nPrefix : a.m_nPrefix > b.m_nPrefix;
        return m_Keys.Compare(CRecordStore::View(a.m_pRecord), CRecordStore::View(b.m_pRecord)) < 0;
    }

    const CSortKeys& m_Keys;
    std::vector<SSortEntry> m_Entries;
    std::vector<size_t> m_Heads;  // the next entry of each run
    std::vector<size_t> m_Ends;
};
