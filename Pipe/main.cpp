// The host program. Until the command environment exists it only answers -v
// and refuses to run programs, so no caller mistakes it for a working run.
#include <cstdio>
#include <cstring>

#include <rexxsaa.h>

#include "engine/version.h"

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-v") == 0 || std::strcmp(argv[i], "-V") == 0 ||
            std::strcmp(argv[i], "/v") == 0 || std::strcmp(argv[i], "/V") == 0) {
            RXSTRING text{0, nullptr};
            ReginaVersion(&text);
            std::printf("%s\n%.*s\n", ductora::VersionBanner(), static_cast<int>(text.strlength),
                        text.strptr ? text.strptr : "");
            if (text.strptr != nullptr)
                RexxFreeMemory(text.strptr);
            return 0;
        }
    }
    std::fprintf(stderr, "pipe: running programs is not built yet\n");
    return 255;
}
