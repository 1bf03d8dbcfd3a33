// Shared pieces of the JzImgFmt tests: owning handles, synthetic pages, a
// scratch folder and a pixel comparison.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "JzBaseImage.h"
#include "JzImgFmt.h"

namespace imgtest {

// Deleter for Image, so each test's images are destroyed when they go out of scope, assertion
// failures included.
struct ImageCloser {
    void operator()(JzImage image) const { JzBase_DestroyImage(image); }
};
using Image = std::unique_ptr<JzImageObj, ImageCloser>;

// The struct starts zeroed, so a failed query returns all-zero fields.
inline JzImageInfo Info(JzImage image) {
    JzImageInfo info{};
    JzBase_GetImageInfo(image, &info);
    return info;
}

// y counts from the top of the page whatever the storage order. With a bottom origin and height
// 40, y = 0 maps to stored row 39. The offset is in bytes, using the stride.
inline uint8_t* Row(JzImage image, uint32_t y) {
    JzImageInfo info = Info(image);
    uint8_t* data = nullptr;
    JzBase_GetImageData(image, &data);
    return data + size_t{info.origin == JZ_ORIGIN_BOTTOM ? info.height - 1 - y : y} * info.stride;
}

// A page with smooth gradients and hard edges, so lossy codecs are tested on
// both; 1-bit pages get a checker pattern with text-like strokes.
inline Image Synthetic(uint32_t w, uint32_t h, uint32_t type, uint32_t dpi = 300) {
    JzImage raw = nullptr;
    // A failed creation yields an empty Image, which callers see as nullptr.
    if (JzBase_CreateImage(w, h, type, JZ_ORIGIN_TOP, &raw) != 0) return nullptr;
    Image image(raw);
    for (uint32_t y = 0; y < h; ++y) {
        uint8_t* row = Row(raw, y);
        for (uint32_t x = 0; x < w; ++x) {
            // A 16 x 16 checker: "edge" cells get a horizontal gradient and the others a reversed
            // vertical one, so every cell border is a hard edge.
            bool edge = ((x / 16) + (y / 16)) % 2 == 0;
            uint8_t v = static_cast<uint8_t>(edge ? (x * 255 / w) : 255 - (y * 255 / h));
            if (type == JZ_IMAGE_BW) {
                // Bit 7 is the leftmost pixel of each byte, so for x = 10 the mask is 0x80 >> 2 =
                // 0x20. Black cells are XORed with a stroke on every seventh diagonal. The bit is
                // both set and cleared, so the result does not depend on the buffer's initial
                // contents.
                uint8_t mask = static_cast<uint8_t>(0x80 >> (x % 8));
                bool black = edge ^ ((x + y) % 7 == 0);
                row[x / 8] = static_cast<uint8_t>(black ? row[x / 8] | mask : row[x / 8] & ~mask);
            } else if (type == JZ_IMAGE_GRAY) {
                row[x] = v;
            } else {
                row[x * 3] = v;
                row[x * 3 + 1] = static_cast<uint8_t>(y * 255 / h);
                row[x * 3 + 2] = static_cast<uint8_t>(edge ? 40 : 220);
            }
        }
    }
    JzBase_SetImageResolution(raw, dpi, dpi);
    return image;
}

// Largest difference of any pixel component; -1 when sizes or types differ.
inline int MaxDifference(JzImage a, JzImage b, double* mean = nullptr) {
    JzImageInfo ia = Info(a), ib = Info(b);
    if (ia.width != ib.width || ia.height != ib.height || ia.type != ib.type) return -1;
    // Only the bytes that hold pixels are compared, never the stride padding. A 1-bit row is
    // compared bit by bit instead.
    uint32_t bytes = ia.type == JZ_IMAGE_BW ? 0 : ia.width * (ia.type == JZ_IMAGE_RGB ? 3 : 1);
    int worst = 0;
    double sum = 0;
    for (uint32_t y = 0; y < ia.height; ++y) {
        const uint8_t *ra = Row(a, y), *rb = Row(b, y);
        if (ia.type == JZ_IMAGE_BW) {
            for (uint32_t x = 0; x < ia.width; ++x) {
                // Each differing bit counts as 255, so the mean is on the same 0 to 255 scale as
                // grey and colour samples.
                int d = ((ra[x / 8] ^ rb[x / 8]) >> (7 - x % 8)) & 1;
                worst = std::max(worst, d * 255);
                sum += d * 255;
            }
        } else {
            for (uint32_t i = 0; i < bytes; ++i) {
                int d = std::abs(int(ra[i]) - int(rb[i]));
                worst = std::max(worst, d);
                sum += d;
            }
        }
    }
    // Divides by the number of samples compared. A 333 x 250 RGB page gives 999 * 250 samples, and
    // a 1-bit page gives width * height.
    if (mean) *mean = sum / (double(ia.height) * (bytes ? bytes : ia.width));
    return worst;
}

// A scratch folder removed with the fixture.
class ScratchTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "jzimgfmtXXXXXX").string();
        // mkdtemp rewrites the XXXXXX in place, so pattern then holds the created folder's name.
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

    std::filesystem::path dir_;
};

// Output of a shell command; empty when it failed to run.
inline std::string RunTool(const std::string& command, int* status = nullptr) {
    std::string out;
    // Stderr is merged in, so a tool's error messages appear in the text the tests print on
    // failure.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    int rc = pclose(pipe);
    if (status) *status = WEXITSTATUS(rc);
    return out;
}

inline bool HaveTool(const char* name) {
    // command -v exits 0 only when the name resolves to a command.
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// A file that cannot be opened gives an empty vector.
inline std::vector<uint8_t> ReadFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    fclose(f);
    return bytes;
}

inline void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = fopen(path.c_str(), "wb");
    // A failed assertion in this void helper returns from the helper only; the calling test keeps
    // running with the failure recorded.
    ASSERT_NE(nullptr, f);
    if (size) {
        ASSERT_EQ(size, fwrite(data, 1, size, f));
    }
    fclose(f);
}

}  // namespace imgtest
