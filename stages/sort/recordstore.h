#pragma once
// Every record of the input, copied end to end into large blocks, so that
// storing a record allocates nothing but an occasional block and a record is
// reached through one pointer. Each record is its length (4 bytes) followed
// by its bytes.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

class CRecordStore {
public:
    // The stored copy of `record`, valid as long as the store lives.
    const char* Add(std::string_view record);

    static std::string_view View(const char* stored)
    {
        uint32_t length;
        std::memcpy(&length, stored, sizeof length);
        return {stored + sizeof length, length};
    }

private:
    static constexpr size_t kBlockSize = size_t{4} << 20;

    std::vector<std::unique_ptr<char[]>> m_Blocks;
    char* m_pFree = nullptr;
    size_t m_nLeft = 0;
};
