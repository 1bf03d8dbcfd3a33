// Area-averaging scaler: every destination pixel is the mean of the source
// area it covers, so downscaled text turns grey instead of breaking up into
// aliased fragments. Rows are first summed vertically in integers (one
// contiguous pass over the source, which the compiler vectorises), then each
// summed row is reduced horizontally once per destination row.
#include <algorithm>
#include <cmath>
#include <vector>

#include "JzImgProc.h"
#include "image_access.h"

namespace jzimgproc {
namespace {

// Fixed-point unit of the vertical weights: a pixel times a weight fits 16
// bits, which keeps the vectorised multiply narrow.
constexpr uint32_t kUnit = 128;

struct Tap {
    uint32_t index;
    float weight;
};

// For each destination cell, the source cells it overlaps and how much of
// each (weights of one cell sum to 1).
std::vector<std::vector<Tap>> CoverTaps(uint32_t source, uint32_t destination) {
    std::vector<std::vector<Tap>> taps(destination);
    double scale = static_cast<double>(source) / destination;
    for (uint32_t d = 0; d < destination; ++d) {
        double begin = d * scale, end = std::min<double>((d + 1) * scale, source);
        auto first = static_cast<uint32_t>(begin);
        for (uint32_t s = first; s < source && s < end; ++s) {
            double overlap = std::min<double>(s + 1, end) - std::max<double>(s, begin);
            if (overlap > 1e-9) taps[d].push_back({s, static_cast<float>(overlap / (end - begin))});
        }
        if (taps[d].empty()) taps[d].push_back({std::min(first, source - 1), 1.0f});
    }
    return taps;
}

uint16_t Weight(const Tap& tap) {
    return static_cast<uint16_t>(
        std::clamp<uint32_t>(static_cast<uint32_t>(tap.weight * kUnit + 0.5f), 1, kUnit));
}

// Source row y as bytes, one or three per pixel; 1-bit rows are expanded to
// 0 (black) and 255.
const uint8_t* SourceRow(const ImageView& view, uint32_t y, std::vector<uint8_t>& scratch) {
    const uint8_t* row = view.Row(y);
    if (view.info.type != JZ_IMAGE_BW) return row;
    for (uint32_t x = 0; x < view.info.width; ++x) scratch[x] = BitAt(row, x) ? 0 : 255;
    return scratch.data();
}

// 4x4 ordered-dither thresholds, for 1-bit destinations.
constexpr uint8_t kBayer[4][4] = {
    {8, 136, 40, 168}, {200, 72, 232, 104}, {56, 184, 24, 152}, {248, 120, 216, 88}};

void WriteRow(const ImageView& view, uint32_t y, const float* values, uint32_t channels) {
    uint8_t* row = view.Row(y);
    auto byte = [](float v) { return static_cast<uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f)); };
    for (uint32_t x = 0; x < view.info.width; ++x) {
        const float* p = values + size_t{x} * channels;
        uint8_t grey = channels == 3 ? Luma(byte(p[0]), byte(p[1]), byte(p[2])) : byte(p[0]);
        switch (view.info.type) {
            case JZ_IMAGE_RGB:
                for (uint32_t c = 0; c < 3; ++c) row[x * 3 + c] = channels == 3 ? byte(p[c]) : grey;
                break;
            case JZ_IMAGE_GRAY:
                row[x] = grey;
                break;
            default:
                PutBit(row, x, grey < kBayer[y & 3][x & 3]);
                break;
        }
    }
}

}  // namespace
}  // namespace jzimgproc

using namespace jzimgproc;

extern "C" int JzImgProc_ResizeImage(JzImage source, JzImage destination, int) {
    ImageView src, dst;
    if (!src.Load(source) || !dst.Load(destination) || source == destination) return -1;
    try {
        const uint32_t channels = src.info.type == JZ_IMAGE_RGB ? 3 : 1;
        const size_t width = size_t{src.info.width} * channels;
        auto rows = CoverTaps(src.info.height, dst.info.height);
        auto cols = CoverTaps(src.info.width, dst.info.width);
        std::vector<uint8_t> scratch0(src.info.width), scratch1(src.info.width);
        std::vector<uint32_t> sum(width);
        std::vector<float> out(size_t{dst.info.width} * channels);
        for (uint32_t y = 0; y < dst.info.height; ++y) {
            // Rows go in two at a time: the accumulator row is read and
            // written half as often.
            uint32_t total = 0;
            const std::vector<Tap>& taps = rows[y];
            uint32_t* acc = sum.data();
            std::fill(sum.begin(), sum.end(), 0);
            for (size_t t = 0; t < taps.size(); t += 2) {
                uint16_t w0 = Weight(taps[t]);
                const uint8_t* r0 = SourceRow(src, taps[t].index, scratch0);
                total += w0;
                if (t + 1 == taps.size()) {
                    for (size_t i = 0; i < width; ++i) acc[i] += static_cast<uint16_t>(r0[i] * w0);
                    break;
                }
                uint16_t w1 = Weight(taps[t + 1]);
                const uint8_t* r1 = SourceRow(src, taps[t + 1].index, scratch1);
                total += w1;
                for (size_t i = 0; i < width; ++i)
                    acc[i] += uint32_t{static_cast<uint16_t>(r0[i] * w0)} +
                              static_cast<uint16_t>(r1[i] * w1);
            }
            const float norm = 1.0f / static_cast<float>(total);
            for (uint32_t x = 0; x < dst.info.width; ++x) {
                float v[3] = {0, 0, 0};
                for (const Tap& tap : cols[x]) {
                    const uint32_t* p = sum.data() + size_t{tap.index} * channels;
                    for (uint32_t c = 0; c < channels; ++c)
                        v[c] += static_cast<float>(p[c]) * tap.weight;
                }
                for (uint32_t c = 0; c < channels; ++c) out[size_t{x} * channels + c] = v[c] * norm;
            }
            WriteRow(dst, y, out.data(), channels);
        }
        return 0;
    } catch (...) {
        return -1;
    }
}
