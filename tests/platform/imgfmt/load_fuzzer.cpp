// Fuzz target: format recognition and loading (info only, then the image in
// its own type and as colour) over arbitrary bytes, which reach every reader.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "JzImgFmt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::string path = [] {
        char name[] = "/tmp/imgfmt_fuzz_XXXXXX";
        int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        return std::string(name);
    }();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);

    int code = 0;
    JzImgFmt_GetImgFmtType(path.c_str(), &code);
    JzImageInfo info{};
    JzImgFmt_LoadImage(path.c_str(), 0, &info, 0, 0, nullptr);
    for (uint32_t type : {0u, 4u}) {
        JzImage image = nullptr;
        if (JzImgFmt_LoadImage(path.c_str(), code, nullptr, type, 1, &image) == 0)
            JzBase_DestroyImage(image);
    }
    return 0;
}
