/*
 * Works on 8-bit rasters of scanned sides. It builds per-channel tone lookup tables and applies
 * them, judges whether a page is colourful or blank, and joins or splits sides. It also converts a
 * raster into the delivered frame. ToImage copies RGB as it stands, turns anything else grey by
 * luma, and for black and white thresholds that grey into a 0/1 ink map. It then optionally clears
 * small specks and packs the map into 1-bit rows.
 */
#include "raster.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "scanner.h"

namespace vscanner {
namespace {

uint8_t Luma(const uint8_t* pixel, int channels) {
    if (channels == 1) return pixel[0];
    // Integer BT.601 weights scaled by 1000, with +500 to round; pure red (255,0,0) gives
    // (76245+500)/1000 = 76.
    return static_cast<uint8_t>((pixel[0] * 299 + pixel[1] * 587 + pixel[2] * 114 + 500) / 1000);
}

Raster GreyOf(const Raster& raster) {
    // A one-channel raster comes back as a copy of itself.
    if (raster.channels == 1) return raster;
    Raster grey{raster.width, raster.height, 1, {}};
    grey.pixels.resize(static_cast<size_t>(raster.width) * raster.height);
    for (size_t i = 0; i < grey.pixels.size(); ++i) grey.pixels[i] = Luma(&raster.pixels[i * 3], 3);
    return grey;
}

// Clears black specks of at most `limit` pixels (8-connected) in a 0/1 ink map.
void RemoveSpecks(std::vector<uint8_t>& ink, int width, int height, int limit) {
    std::vector<uint8_t> seen(ink.size(), 0);
    std::vector<size_t> component;
    std::deque<size_t> queue;
    // Breadth-first fill from each unvisited ink pixel; seen keeps any pixel from being queued
    // twice, within a component or across components.
    for (size_t start = 0; start < ink.size(); ++start) {
        if (!ink[start] || seen[start]) continue;
        component.clear();
        queue.assign(1, start);
        seen[start] = 1;
        bool small = true;
        while (!queue.empty()) {
            size_t at = queue.front();
            queue.pop_front();
            // Pixels are recorded only while the component is small, but the fill runs on so the
            // whole component is marked seen. With limit 10, the 11th pixel makes the size 11 >
            // 10, so only components of at most 10 pixels are cleared.
            if (small) component.push_back(at);
            if (component.size() > static_cast<size_t>(limit)) small = false;
            int x = static_cast<int>(at % width), y = static_cast<int>(at / width);
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
                    size_t next = static_cast<size_t>(ny) * width + nx;
                    if (ink[next] && !seen[next]) {
                        seen[next] = 1;
                        queue.push_back(next);
                    }
                }
            }
        }
        if (small)
            for (size_t at : component) ink[at] = 0;
    }
}

}  // namespace

ToneTables BuildToneTables(const ScanSettings& settings, const uint8_t* curve_block) {
    ToneTables tables{};
    // Contrast 4 gives factor 1.0 and each step adds 0.25, so 1 gives 0.25 and 7 gives 1.75;
    // brightness 128 gives offset 0.
    double contrast = 1.0 + (settings.contrast - 4) * 0.25;
    double offset = settings.brightness - 128;
    for (int i = 0; i < 256; ++i) {
        // Gamma above 1 lifts mid tones: with gamma 2, input 64 gives 255*sqrt(64/255) ≈ 127.7
        // before contrast and offset.
        double value = 255.0 * std::pow(i / 255.0, 1.0 / settings.gamma);
        value = (value - 128.0) * contrast + 128.0 + offset;
        uint8_t out = static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
        // The base mapping is identical for all three channels.
        for (auto& table : tables) table[i] = out;
    }
    if (settings.tone_curve && curve_block) {
        for (int channel = 0; channel < 3; ++channel) {
            // Per-channel curves start 40 bytes into curve_block, 256 bytes each. They are
            // composed after the base mapping, since the base output indexes the curve.
            const uint8_t* curve = curve_block + 40 + channel * 256;
            for (int i = 0; i < 256; ++i) tables[channel][i] = curve[tables[channel][i]];
        }
    }
    return tables;
}

void ApplyTone(Raster& raster, const ToneTables& tables) {
    // The pixel pass is skipped when every table maps each value to itself, as neutral settings
    // without a curve do.
    bool identity = true;
    for (int i = 0; i < 256 && identity; ++i)
        identity = tables[0][i] == i && tables[1][i] == i && tables[2][i] == i;
    if (identity) return;
    size_t count = static_cast<size_t>(raster.width) * raster.height;
    // A grey raster uses only table 0.
    for (size_t i = 0; i < count; ++i)
        for (int c = 0; c < raster.channels; ++c) {
            uint8_t& value = raster.pixels[i * raster.channels + c];
            value = tables[c][value];
        }
}

bool IsColourful(const Raster& raster) {
    if (raster.channels == 1) return false;
    size_t count = static_cast<size_t>(raster.width) * raster.height, saturated = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = &raster.pixels[i * 3];
        // A pixel counts as saturated when its largest and smallest channels differ by more than
        // 60; (200,120,120) has spread 80.
        int spread = std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
        if (spread > 60) ++saturated;
    }
    // On a 1000×1000 page this needs at least 1001 saturated pixels.
    return saturated * 1000 > count;  // more than 0.1 % of the page
}

double InkRatio(const Raster& raster, bool invoice) {
    // The margin is 1/25 of each dimension on every side; 2480 pixels wide leaves 99 columns out
    // on each edge. A raster too small to have an inner area gives 0.0.
    int margin_x = raster.width / 25, margin_y = raster.height / 25;
    size_t ink = 0, total = 0;
    for (int y = margin_y; y < raster.height - margin_y; ++y) {
        for (int x = margin_x; x < raster.width - margin_x; ++x) {
            const uint8_t* p =
                &raster.pixels[(static_cast<size_t>(y) * raster.width + x) * raster.channels];
            // For invoices in colour, a pixel is dark only when all channels are under 110, so a
            // red stamp such as (200,30,30) is not ink.
            bool dark = invoice && raster.channels == 3 ? std::max({p[0], p[1], p[2]}) < 110
                                                        : Luma(p, raster.channels) < 160;
            ink += dark;
            ++total;
        }
    }
    return total ? static_cast<double>(ink) / total : 0.0;
}

bool IsBlank(const Raster& raster, int sensitivity, bool invoice) {
    // Sensitivity 50 treats pages with less than 0.1 % ink as blank.
    double limit = sensitivity * 0.00002;
    // The limit scales linearly: sensitivity 100 allows up to 0.2 % ink, 1 only 0.002 %.
    return InkRatio(raster, invoice) < limit;
}

Raster SideBySide(const Raster& left, const Raster& right) {
    // The width is the sum of both sides and the height is the taller one. Rows missing from the
    // shorter side stay white (255). The channel count is taken from left.
    Raster out{left.width + right.width, std::max(left.height, right.height), left.channels, {}};
    out.pixels.assign(static_cast<size_t>(out.width) * out.height * out.channels, 255);
    size_t stride = static_cast<size_t>(out.width) * out.channels;
    for (int y = 0; y < left.height; ++y)
        std::copy_n(&left.pixels[static_cast<size_t>(y) * left.width * left.channels],
                    static_cast<size_t>(left.width) * left.channels, &out.pixels[y * stride]);
    for (int y = 0; y < right.height; ++y)
        std::copy_n(&right.pixels[static_cast<size_t>(y) * right.width * right.channels],
                    static_cast<size_t>(right.width) * right.channels,
                    &out.pixels[y * stride + static_cast<size_t>(left.width) * out.channels]);
    return out;
}

void SplitHalves(const Raster& raster, Raster& left, Raster& right) {
    // Odd widths give the extra column to the right half: width 5 splits into 2 and 3.
    int half = raster.width / 2;
    left = {half, raster.height, raster.channels, {}};
    right = {raster.width - half, raster.height, raster.channels, {}};
    size_t stride = static_cast<size_t>(raster.width) * raster.channels;
    for (const auto& [part, from] : {std::pair{&left, 0}, std::pair{&right, half}}) {
        size_t row = static_cast<size_t>(part->width) * raster.channels;
        part->pixels.resize(row * raster.height);
        for (int y = 0; y < raster.height; ++y)
            std::copy_n(&raster.pixels[y * stride + static_cast<size_t>(from) * raster.channels],
                        row, &part->pixels[y * row]);
    }
}

ScanImage ToImage(const Raster& raster, ColorMode mode, const ScanSettings& settings) {
    ScanImage image;
    image.width = raster.width;
    image.height = raster.height;
    // Color mode with RGB data is delivered unchanged; Color with a one-channel raster falls
    // through to grey.
    if (mode == ColorMode::Color && raster.channels == 3) {
        image.format = 1;
        image.depth = 8;
        image.bytes_per_line = raster.width * 3;
        image.data = raster.pixels;
        return image;
    }
    Raster grey = GreyOf(raster);
    image.format = 0;
    if (mode != ColorMode::BlackWhite) {
        image.depth = 8;
        image.bytes_per_line = raster.width;
        image.data = std::move(grey.pixels);
        return image;
    }
    std::vector<uint8_t> ink(grey.pixels.size());
    // Pixels darker than bw_threshold become ink; with 128, luma 127 is ink and 128 is not.
    for (size_t i = 0; i < ink.size(); ++i) ink[i] = grey.pixels[i] < settings.bw_threshold;
    if (settings.noise_reduction)
        RemoveSpecks(ink, raster.width, raster.height, settings.noise_size);
    image.depth = 1;
    // Rows are padded to whole bytes: width 10 takes 2 bytes, and the last 6 bits stay zero.
    image.bytes_per_line = (raster.width + 7) / 8;
    image.data.assign(static_cast<size_t>(image.bytes_per_line) * raster.height, 0);
    for (int y = 0; y < raster.height; ++y) {
        uint8_t* row = &image.data[static_cast<size_t>(y) * image.bytes_per_line];
        for (int x = 0; x < raster.width; ++x)
            if (ink[static_cast<size_t>(y) * raster.width + x])
                row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
    return image;
}

}  // namespace vscanner
