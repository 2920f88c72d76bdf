// The sort stage's operands, its collecting and its writing.
#include "stages/sort/sort.h"

#include <algorithm>
#include <cstdio>

namespace {

char FoldPad(char c, bool anycase)
{
    return anycase ? static_cast<char>(CSortKeys::Fold(static_cast<unsigned char>(c))) : c;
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
    SSortKey whole{1, 2147483647, ' ', false, true};
    if (!ParsePad(operands, &whole))
        return false;
    m_Keys.m_bAnycase = operands.Keyword({"ANYCASE", "ANYC"});
    const int order = operands.Choice({{"ASCENDING", "A"}, {"DESCENDING", "D"}});
    if (order >= 0) {
        whole.m_bAscending = order == 0;
        if (!operands.End())
            return false;
    } else if (!ParseKeys(operands)) {
        return false;
    }
    if (m_Keys.m_List.empty()) {
        whole.m_cPad = FoldPad(whole.m_cPad, m_Keys.m_bAnycase);
        m_Keys.m_List.push_back(whole);
    }
    return CheckOverlap();
}

// PAD SPACE, PAD c or NOPAD; nothing taken when the next word is none of them.
bool CSort::ParsePad(COperandCursor& operands, SSortKey* key)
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
        SSortKey key{range.m_from, range.m_to, ' ', false, true};
        if (operands.Choice({{"ASCENDING", "A"}, {"DESCENDING", "D"}}) == 1)
            key.m_bAscending = false;
        if (!ParsePad(operands, &key))
            return false;
        key.m_cPad = FoldPad(key.m_cPad, m_Keys.m_bAnycase);
        m_Keys.m_List.push_back(key);
    }
    return true;
}

bool CSort::CheckOverlap()
{
    const std::vector<SSortKey>& keys = m_Keys.m_List;
    for (size_t i = 0; i < keys.size(); ++i) {
        for (size_t j = i + 1; j < keys.size(); ++j) {
            const auto a0 = static_cast<unsigned>(keys[i].m_nStart);
            const auto a1 = static_cast<unsigned>(keys[i].m_nEnd);
            const auto b0 = static_cast<unsigned>(keys[j].m_nStart);
            const auto b1 = static_cast<unsigned>(keys[j].m_nEnd);
            if (std::max(a0, b0) <= std::min(a1, b1))
                return Error(msg::kOverlappingGroups, static_cast<int>(i + 1), keys[i].m_nStart, keys[i].m_nEnd,
                             static_cast<int>(j + 1), keys[j].m_nStart, keys[j].m_nEnd);
        }
    }
    return true;
}

int CSort::Run()
{
    while (IsOutputConnected(0) && ReadTo(0, &m_sRecord))
        m_Index.Add(m_sRecord, m_Store.Add(m_sRecord));
    if (!IsOutputConnected(0))
        return RC_OK;
    m_Index.Sort([this] { return IsStopping(); });
    return m_bCount || m_bUnique ? WriteGroups() : WriteRecords();
}

int CSort::WriteRecords()
{
    for (const char* stored = m_Index.Next(); stored != nullptr; stored = m_Index.Next()) {
        if (IsStopping())
            return RC_OK;
        m_sRecord.assign(CRecordStore::View(stored));
        if (!Output(0, m_sRecord))
            break;
    }
    return RC_OK;
}

int CSort::WriteGroups()
{
    const char* first = m_Index.Next();
    while (first != nullptr) {
        if (IsStopping())
            return RC_OK;
        // The group: every following record equal to the one before it.
        const char* last = first;
        const char* next;
        long long size = 1;
        while ((next = m_Index.Next()) != nullptr && Equal(CRecordStore::View(last), CRecordStore::View(next))) {
            last = next;
            if (m_bCount && ++size > 2147483647) {
                Error(msg::kLimitReached, "COUNT operand", 2147483647L);
                return RC_ERROR;
            }
        }
        if (m_bCount) {
            char count[16];
            std::snprintf(count, sizeof count, "%10d ", static_cast<int>(size));
            m_sRecord.assign(count).append(CRecordStore::View(first));
        } else {
            m_sRecord.assign(CRecordStore::View(first));
        }
        if (!Output(0, m_sRecord))
            break;
        first = next;
    }
    return RC_OK;
}

DUCTORA_PLUGIN(CSort, CSortApp)
