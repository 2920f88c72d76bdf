#pragma once
// Every record of the input, copied end to end into large blocks, so that
// storing a record allocates nothing but an occasional block and a record is
// reached through one pointer. Each record is its length, seven bits a byte
// with the high bit set on all but the last (one byte up to 127), followed
// by its bytes.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class CRecordStore {
public:
    // The stored copy of `record`, valid as long as the store lives.
    const char* Add(std::string_view record);

    static std::string_view View(const char* stored)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(stored);
        size_t length = 0;
        for (unsigned shift = 0;; shift += 7) {
            length |= static_cast<size_t>(*p & 0x7f) << shift;
            if ((*p++ & 0x80) == 0)
                break;
        }
        return {reinterpret_cast<const char*>(p), length};
    }

private:
    static constexpr size_t kBlockSize = size_t{4} << 20;

    std::vector<std::unique_ptr<char[]>> m_Blocks;
    char* m_pFree = nullptr;
    size_t m_nLeft = 0;
};
