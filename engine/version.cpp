#include "engine/version.h"

namespace ductora {
const char* VersionBanner()
{
    return "Ductora record pipelines by Kestrune [Debug 2.0 for .NET 2.0 ooRexx 4+]";
}
}
