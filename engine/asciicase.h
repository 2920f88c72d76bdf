#pragma once
// Case change of the letters a-z / A-Z only; every other byte is kept.
#include <string>

void MakeUpperAscii(std::string& text);
void MakeLowerAscii(std::string& text);
