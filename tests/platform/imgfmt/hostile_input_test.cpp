// Inputs that change while they are read or that lie about their size: the
// load fails or succeeds, never kills the process, and a few bytes never cost
// a large allocation.
#include <sys/inotify.h>
#include <sys/wait.h>
#include <turbojpeg.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

#include "test_support.h"

namespace {

using namespace imgtest;

struct Outcome {
    int result = -1;
    long growth_mib = -1;
};

// What body returned, and how far the address space of a child process grew
// beyond its size at the fork while body ran: a fresh process, so
// allocations of earlier tests cannot hide one.
Outcome RunMeasured(const std::function<int()>& body) {
    auto field = [](const char* name) {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind(name, 0) == 0) return std::stol(line.substr(std::strlen(name)));
        return -1L;
    };
    Outcome outcome;
    int fds[2];
    if (pipe(fds) != 0) return outcome;
    pid_t child = fork();
    if (child == 0) {
        long before = field("VmPeak:");
        outcome.result = body();
        outcome.growth_mib = (field("VmPeak:") - before) / 1024;
        (void)!write(fds[1], &outcome, sizeof outcome);
        _exit(0);
    }
    close(fds[1]);
    if (read(fds[0], &outcome, sizeof outcome) != sizeof outcome) outcome = Outcome{};
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return outcome;
}

void PutBigEndian(std::vector<uint8_t>& bytes, size_t at, uint32_t value, int size) {
    for (int i = 0; i < size; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * (size - 1 - i)));
}

// A small PNG whose header claims another size (its CRC kept valid).
std::vector<uint8_t> PngClaiming(const std::vector<uint8_t>& png, uint32_t w, uint32_t h) {
    std::vector<uint8_t> bytes = png;
    PutBigEndian(bytes, 16, w, 4);  // IHDR data starts after signature, length and type
    PutBigEndian(bytes, 20, h, 4);
    PutBigEndian(bytes, 29, crc32(0, bytes.data() + 12, 17), 4);
    return bytes;
}

// A small JPEG whose frame header claims another size.
std::vector<uint8_t> JpegClaiming(const std::vector<uint8_t>& jpeg, uint32_t w, uint32_t h) {
    std::vector<uint8_t> bytes = jpeg;
    for (size_t at = 2; at + 9 < bytes.size(); at += 2 + (bytes[at + 2] << 8 | bytes[at + 3])) {
        uint8_t marker = bytes[at + 1];
        if (marker >= 0xC0 && marker <= 0xC2) {
            PutBigEndian(bytes, at + 5, h, 2);
            PutBigEndian(bytes, at + 7, w, 2);
            break;
        }
    }
    return bytes;
}

// A small little-endian TIFF in one strip whose directory claims another size.
std::vector<uint8_t> TiffClaiming(const std::vector<uint8_t>& tiff, uint32_t w, uint32_t h) {
    std::vector<uint8_t> bytes = tiff;
    auto u16 = [&](size_t at) { return uint32_t(bytes[at] | bytes[at + 1] << 8); };
    size_t ifd = u16(4) | u16(6) << 16;
    for (size_t i = 0, n = u16(ifd); i < n; ++i) {
        size_t entry = ifd + 2 + 12 * i;
        uint32_t tag = u16(entry), type = u16(entry + 2);
        uint32_t value = tag == 256 ? w : tag == 257 || tag == 278 ? h : 0;
        if (!value) continue;
        for (int b = 0; b < (type == 3 ? 2 : 4); ++b)
            bytes[entry + 8 + b] = static_cast<uint8_t>(value >> (8 * b));
    }
    return bytes;
}

std::vector<uint8_t> ProgressiveJpeg(JzImage image) {
    JzImageInfo info = Info(image);
    uint8_t* data = nullptr;
    JzBase_GetImageData(image, &data);
    tjhandle tj = tjInitCompress();
    unsigned char* coded = nullptr;
    unsigned long size = 0;
    tjCompress2(tj, data, int(info.width), int(info.stride), int(info.height), TJPF_RGB, &coded,
                &size, TJSAMP_420, 80, TJFLAG_PROGRESSIVE);
    std::vector<uint8_t> bytes(coded, coded + size);
    tjFree(coded);
    tjDestroy(tj);
    return bytes;
}

class HostileInput : public ScratchTest {};

// Another process cutting the file short while it is decoded. The cut comes
// as soon as the loader opens the file, before most of it was read.
TEST_F(HostileInput, FileCutShortDuringTheLoad) {
    Image page = Synthetic(2400, 2400, JZ_IMAGE_RGB);
    std::string path = PathOf("page.png");
    ASSERT_EQ(0, JzImgFmt_SaveImage(page.get(), 0, nullptr, path.c_str()));
    std::vector<uint8_t> whole = ReadFile(path);
    for (int round = 0; round < 3; ++round) {
        WriteFile(path, whole.data(), whole.size());
        int watch = inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, path.c_str(), IN_OPEN), 0);
        std::thread cutter([&] {
            char event[4096];
            if (read(watch, event, sizeof event) > 0) (void)!truncate(path.c_str(), 4096);
        });
        JzImage image = nullptr;
        if (JzImgFmt_LoadImage(path.c_str(), 0, nullptr, 0, 1, &image) == 0) {
            EXPECT_EQ(2400u, Info(image).height);
            JzBase_DestroyImage(image);
        }
        cutter.join();
        close(watch);
    }
}

// Files of a few hundred bytes whose headers claim 12000 x 12000 pixels are
// refused without a large allocation; real files that compress as well as
// their format allows still load.
TEST_F(HostileInput, TinyFileClaimingAHugeSizeIsRefusedBeforeAllocating) {
    Image small = Synthetic(16, 16, JZ_IMAGE_RGB);
    std::string png_path = PathOf("small.png");
    ASSERT_EQ(0, JzImgFmt_SaveImage(small.get(), 0, nullptr, png_path.c_str()));
    std::string tif_path = PathOf("small.tif");
    JzSaveOptions one_strip{80, JZ_TIFF_LZW, 80};
    ASSERT_EQ(0, JzImgFmt_SaveImage(small.get(), 0, &one_strip, tif_path.c_str()));
    JzImage raw = nullptr;
    ASSERT_EQ(0, JzBase_CreateImage(3000, 3000, JZ_IMAGE_GRAY, JZ_ORIGIN_TOP, &raw));
    Image blank(raw);
    uint8_t* pixels = nullptr;
    JzBase_GetImageData(raw, &pixels);
    std::memset(pixels, 255, size_t{Info(raw).stride} * 3000);
    std::string blank_path = PathOf("blank.png");
    ASSERT_EQ(0, JzImgFmt_SaveImage(blank.get(), 0, nullptr, blank_path.c_str()));
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool loads;
    } cases[] = {
        {"claim.png", PngClaiming(ReadFile(png_path), 12000, 12000), false},
        {"claim.jpg", JpegClaiming(ProgressiveJpeg(small.get()), 12000, 12000), false},
        {"claim.tif", TiffClaiming(ReadFile(tif_path), 12000, 12000), false},
        {"small.jpg", ProgressiveJpeg(small.get()), true},
        {"blank.png", ReadFile(blank_path), true},
    };
    for (const Case& c : cases) {
        std::string path = PathOf(c.name);
        WriteFile(path, c.bytes.data(), c.bytes.size());
        Outcome load = RunMeasured([&] {
            JzImage image = nullptr;
            int rc = JzImgFmt_LoadImage(path.c_str(), 0, nullptr, 0, 1, &image);
            JzBase_DestroyImage(image);
            return rc;
        });
        EXPECT_EQ(c.loads, load.result == 0) << c.name;
        EXPECT_GE(load.growth_mib, 0) << c.name;
        if (!c.loads) {
            EXPECT_LT(load.growth_mib, 64) << c.name;
        }
    }
}

// A large file of another kind (here 2 GiB of holes) is recognised as none
// from its first bytes, without reading the rest into memory.
TEST_F(HostileInput, LargeFileOfAnotherKindIsNotReadWhole) {
    std::string path = PathOf("large.jpg");
    WriteFile(path, reinterpret_cast<const uint8_t*>("not an image"), 12);
    ASSERT_EQ(0, truncate(path.c_str(), off_t{2} << 30));
    Outcome probe = RunMeasured([&] {
        int code = -1;
        JzImgFmt_GetImgFmtType(path.c_str(), &code);
        JzImage image = nullptr;
        return code != 0 || JzImgFmt_LoadImage(path.c_str(), 0, nullptr, 0, 1, &image) == 0;
    });
    EXPECT_EQ(0, probe.result);
    EXPECT_GE(probe.growth_mib, 0);
    EXPECT_LT(probe.growth_mib, 64);
}

}  // namespace
