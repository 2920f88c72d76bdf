#include "stages/sort/recordstore.h"

#include <algorithm>
#include <cstring>

const char* CRecordStore::Add(std::string_view record)
{
    unsigned char length[10];
    size_t lengthSize = 0;
    for (size_t rest = record.size();; rest >>= 7) {
        length[lengthSize++] = static_cast<unsigned char>((rest & 0x7f) | (rest > 0x7f ? 0x80 : 0));
        if (rest <= 0x7f)
            break;
    }
    const size_t need = lengthSize + record.size();
    if (need > m_nLeft) {
        // A record longer than a block gets a block of its own size.
        const size_t size = std::max(kBlockSize, need);
        m_Blocks.push_back(std::unique_ptr<char[]>(new char[size]));
        m_pFree = m_Blocks.back().get();
        m_nLeft = size;
    }
    char* stored = m_pFree;
    std::memcpy(stored, length, lengthSize);
    std::memcpy(stored + lengthSize, record.data(), record.size());
    m_pFree += need;
    m_nLeft -= need;
    return stored;
}
