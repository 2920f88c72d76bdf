#include "stages/sort/recordstore.h"

#include <algorithm>

const char* CRecordStore::Add(std::string_view record)
{
    const uint32_t length = static_cast<uint32_t>(record.size());
    const size_t need = sizeof length + record.size();
    if (need > m_nLeft) {
        // A record longer than a block gets a block of its own size.
        const size_t size = std::max(kBlockSize, need);
        m_Blocks.push_back(std::unique_ptr<char[]>(new char[size]));
        m_pFree = m_Blocks.back().get();
        m_nLeft = size;
    }
    char* stored = m_pFree;
    std::memcpy(stored, &length, sizeof length);
    std::memcpy(stored + sizeof length, record.data(), record.size());
    m_pFree += need;
    m_nLeft -= need;
    return stored;
}
