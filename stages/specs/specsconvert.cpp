#include "stages/specs/specsconvert.h"

namespace specsconvert {

namespace {

bool IsBlankOrTab(char c)
{
    return c == ' ' || c == '\t';
}

}  // namespace

// Every byte is converted, the byte 0 as well.
void ToBinaryDigits(const std::string& in, std::string* out)
{
    out->resize(in.size() * 8);
    char* p = out->data();
    for (unsigned char c : in)
        for (int bit = 7; bit >= 0; --bit)
            *p++ = static_cast<char>('0' + ((c >> bit) & 1));
}

void ToHexDigits(const std::string& in, std::string* out)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out->resize(in.size() * 2);
    char* p = out->data();
    for (unsigned char c : in) {
        *p++ = kDigits[c >> 4];
        *p++ = kDigits[c & 15];
    }
}

void TrimLeading(std::string* text)
{
    size_t first = 0;
    while (first < text->size() && IsBlankOrTab((*text)[first]))
        ++first;
    text->erase(0, first);
}

void TrimTrailing(std::string* text)
{
    size_t end = text->size();
    while (end > 0 && IsBlankOrTab((*text)[end - 1]))
        --end;
    text->resize(end);
}

}  // namespace specsconvert
