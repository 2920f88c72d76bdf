// Key comparison of the sort stage.
#include "stages/sort/sortkeys.h"

#include <algorithm>
#include <cstring>

namespace {

std::string_view Field(std::string_view record, const SSortKey& key)
{
    const size_t start = static_cast<size_t>(key.m_nStart) - 1;
    if (start >= record.size())
        return {};
    const size_t end = std::min(static_cast<size_t>(key.m_nEnd), record.size());
    return record.substr(start, end - start);
}

int CompareFields(std::string_view a, std::string_view b, const SSortKey& key, bool anycase)
{
    const size_t common = std::min(a.size(), b.size());
    const auto* pa = reinterpret_cast<const unsigned char*>(a.data());
    const auto* pb = reinterpret_cast<const unsigned char*>(b.data());
    if (!anycase) {
        if (common > 0) {
            const int r = std::memcmp(pa, pb, common);
            if (r != 0)
                return r;
        }
    } else {
        for (size_t i = 0; i < common; ++i) {
            const unsigned char x = CSortKeys::Fold(pa[i]);
            const unsigned char y = CSortKeys::Fold(pb[i]);
            if (x != y)
                return x < y ? -1 : 1;
        }
    }
    if (a.size() == b.size())
        return 0;
    const int longer = a.size() > b.size() ? 1 : -1;
    if (!key.m_bPad)
        return longer;
    // The shorter field is padded: the longer one's rest meets pad characters.
    const unsigned char* rest = a.size() > b.size() ? pa : pb;
    const size_t size = std::max(a.size(), b.size());
    const auto pad = static_cast<unsigned char>(key.m_cPad);
    for (size_t i = common; i < size; ++i) {
        const unsigned char c = anycase ? CSortKeys::Fold(rest[i]) : rest[i];
        if (c != pad)
            return c < pad ? -longer : longer;
    }
    return 0;
}

}  // namespace

int CSortKeys::Compare(std::string_view left, std::string_view right) const
{
    for (const SSortKey& key : m_List) {
        const int r = CompareFields(Field(left, key), Field(right, key), key, m_bAnycase);
        if (r != 0)
            return key.m_bAscending ? r : -r;
    }
    return 0;
}

uint64_t CSortKeys::Prefix(std::string_view record) const
{
    // The first eight bytes of the first key, filled out as a short field
    // compares: with the pad character, or with the lowest byte.
    const SSortKey& key = m_List.front();
    const std::string_view field = Field(record, key);
    const unsigned char fill = key.m_bPad ? static_cast<unsigned char>(key.m_cPad) : 0;
    uint64_t prefix = 0;
    for (size_t i = 0; i < 8; ++i) {
        unsigned char c = fill;
        if (i < field.size()) {
            c = static_cast<unsigned char>(field[i]);
            if (m_bAnycase)
                c = CSortKeys::Fold(c);
        }
        prefix = (prefix << 8) | c;
    }
    return prefix;
}
