#include "engine/showntext.h"

std::string ShownBytes(std::string_view bytes, size_t limit)
{
    std::string shown(bytes.substr(0, limit));
    for (char& c : shown)
        c = ShownByte(c);
    return shown;
}
