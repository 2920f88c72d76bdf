// The sort stage's operands, its collecting and its writing.
#include "stages/sort/sort.h"

#include <algorithm>
#include <cstdio>

namespace {

char FoldPad(char c, bool anycase)
{
    return anycase && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

bool CSort::Parse(COperandCursor& operands)
{
    SetInputs(1, 1);
    SetOutputs(1, 1);
    switch (operands.Choice({{"COUNT"}, {"UNIQUE", "UNI"}})) {
    case 0:
        m_bCount = true;
        break;
    case 1:
        m_bUnique = true;
        break;
    default:
        break;
    }
    m_Position whole{1, 2147483647, ' ', false, true};
    if (!ParsePad(operands, &whole))
        return false;
    m_bAnycase = operands.Keyword({"ANYCASE", "ANYC"});
    const int order = operands.Choice({{"ASCENDING", "A"}, {"DESCENDING", "D"}});
    if (order >= 0) {
        whole.m_bAscending = order == 0;
        if (!operands.End())
            return false;
    } else if (!ParseKeys(operands)) {
        return false;
    }
    if (m_Keys.empty()) {
        whole.m_cPad = FoldPad(whole.m_cPad, m_bAnycase);
        m_Keys.push_back(whole);
    }
    return CheckOverlap();
}

// PAD SPACE, PAD c or NOPAD; nothing taken when the next word is none of them.
bool CSort::ParsePad(COperandCursor& operands, m_Position* key)
{
    if (operands.Keyword({"NOPAD"})) {
        key->m_bPad = false;
        return true;
    }
    if (!operands.Keyword({"PAD"}))
        return true;
    key->m_bPad = true;
    key->m_cPad = ' ';
    if (operands.Keyword({"SPACE"}))
        return true;
    return operands.Char(&key->m_cPad);
}

bool CSort::ParseKeys(COperandCursor& operands)
{
    while (!operands.AtEnd()) {
        SRangeArg range(this);
        range.m_mode = SRangeArg::INPUT_RANGE;
        range.m_negativeFrom = false;
        range.m_negativeTo = false;
        if (!operands.Range(&range))
            return false;
        m_Position key{range.m_from, range.m_to, ' ', false, true};
        if (operands.Choice({{"ASCENDING", "A"}, {"DESCENDING", "D"}}) == 1)
            key.m_bAscending = false;
        if (!ParsePad(operands, &key))
            return false;
        key.m_cPad = FoldPad(key.m_cPad, m_bAnycase);
        m_Keys.push_back(key);
    }
    return true;
}

bool CSort::CheckOverlap()
{
    for (size_t i = 0; i < m_Keys.size(); ++i) {
        for (size_t j = i + 1; j < m_Keys.size(); ++j) {
            const auto a0 = static_cast<unsigned>(m_Keys[i].m_nStart);
            const auto a1 = static_cast<unsigned>(m_Keys[i].m_nEnd);
            const auto b0 = static_cast<unsigned>(m_Keys[j].m_nStart);
            const auto b1 = static_cast<unsigned>(m_Keys[j].m_nEnd);
            if (std::max(a0, b0) <= std::min(a1, b1))
                return Error(msg::kOverlappingGroups, static_cast<int>(i + 1), m_Keys[i].m_nStart,
                             m_Keys[i].m_nEnd, static_cast<int>(j + 1), m_Keys[j].m_nStart, m_Keys[j].m_nEnd);
        }
    }
    return true;
}

int CSort::Run()
{
    while (IsOutputConnected(0) && ReadTo(0, &m_sRecord)) {
        const char* stored = m_Store.Add(m_sRecord);
        m_Index.push_back({Prefix(m_sRecord), stored});
    }
    if (!IsOutputConnected(0))
        return RC_OK;
    SortIndex();
    return m_bCount || m_bUnique ? WriteGroups() : WriteRecords();
}

void CSort::SortIndex()
{
    // The prefix decides most comparisons without touching the records.
    const bool ascending = m_Keys.front().m_bAscending;
    std::stable_sort(m_Index.begin(), m_Index.end(), [this, ascending](const SEntry& a, const SEntry& b) {
        if (IsStopping())
            return false;  // every pair equal: the sort ends at once
        if (a.m_nPrefix != b.m_nPrefix)
            return ascending ? a.m_nPrefix < b.m_nPrefix : a.m_nPrefix > b.m_nPrefix;
        return Compare(CRecordStore::View(a.m_pRecord), CRecordStore::View(b.m_pRecord)) < 0;
    });
}

int CSort::WriteRecords()
{
    for (const SEntry& entry : m_Index) {
        if (IsStopping())
            return RC_OK;
        m_sRecord.assign(CRecordStore::View(entry.m_pRecord));
        if (!Output(0, m_sRecord))
            break;
    }
    return RC_OK;
}

int CSort::WriteGroups()
{
    size_t i = 0;
    while (i < m_Index.size()) {
        if (IsStopping())
            return RC_OK;
        const std::string_view first = CRecordStore::View(m_Index[i].m_pRecord);
        long long size = 1;
        size_t next = i + 1;
        while (next < m_Index.size() &&
               Equal(CRecordStore::View(m_Index[next - 1].m_pRecord), CRecordStore::View(m_Index[next].m_pRecord))) {
            ++next;
            if (m_bCount && ++size > 2147483647) {
                Error(msg::kLimitReached, "COUNT operand", 2147483647L);
                return RC_ERROR;
            }
        }
        if (m_bCount) {
            char count[16];
            std::snprintf(count, sizeof count, "%10d ", static_cast<int>(size));
            m_sRecord.assign(count).append(first);
        } else {
            m_sRecord.assign(first);
        }
        if (!Output(0, m_sRecord))
            break;
        i = next;
    }
    return RC_OK;
}

DUCTORA_PLUGIN(CSort, CSortApp)
