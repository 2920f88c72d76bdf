#pragma once
// The byte conversions and trims of a specs field; each writes into a
// buffer the caller keeps, so that nothing is allocated once it has grown.
#include <string>

namespace specsconvert {

// Eight binary digits per byte, the most significant bit first.
void ToBinaryDigits(const std::string& in, std::string* out);
// Two upper-case hexadecimal digits per byte.
void ToHexDigits(const std::string& in, std::string* out);

// Blanks and tabs at the start, the end or both.
void TrimLeading(std::string* text);
void TrimTrailing(std::string* text);

}  // namespace specsconvert
