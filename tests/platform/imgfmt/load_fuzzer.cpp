// Fuzz target: format recognition and loading (info only, then the image in
// its own type and as colour) over arbitrary bytes, which reach every reader.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "JzImgFmt.h"

namespace {

// The readers take paths, so each input goes through one scratch file,
// removed when the fuzzer exits.
struct ScratchFile {
    std::string path;
    ScratchFile() {
        char name[] = "/tmp/imgfmt_fuzz_XXXXXX";
        int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        path = name;
    }
    ~ScratchFile() { unlink(path.c_str()); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ScratchFile scratch;
    const std::string& path = scratch.path;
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
