#pragma once
// The interactive trace's markers on this console. A marker this process
// makes stays until the process ends; others only test for it.
#include <string>

namespace tracemarkers {

// The prefix and the console's identity, at least eight digits.
std::string Name(const char* prefix);
bool Exists(const std::string& name);
void Hold(const std::string& name);

}  // namespace tracemarkers
