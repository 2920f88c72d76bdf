#pragma once

namespace ductora {
// The product banner, ending with the build text in square brackets.
const char* VersionBanner();
}
