#pragma once
// The keys of a sort and the comparison of two records by them. Fields
// compare as unsigned bytes, all of them (a NUL byte is a byte like any
// other), then by length, or against the pad character when the key pads.
#include <cstdint>
#include <string_view>
#include <vector>

// One sort key: columns, 1-based and inclusive (2147483647: the record's end).
struct SSortKey {
    int m_nStart;
    int m_nEnd;
    char m_cPad;  // already folded when the keys fold case
    bool m_bPad;
    bool m_bAscending;
};

class CSortKeys {
public:
    std::vector<SSortKey> m_List;  // in the order given
    bool m_bAnycase = false;       // a to z compare as A to Z

    static unsigned char Fold(unsigned char c)
    {
        return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
    }

    // Negative, zero or positive as `left` goes before, with or after `right`
    // (each key's order applied).
    int Compare(std::string_view left, std::string_view right) const;
    // The first eight bytes of the first key's field, filled out as a short
    // field compares: two prefixes that differ order their records as the
    // first key does.
    uint64_t Prefix(std::string_view record) const;
};
