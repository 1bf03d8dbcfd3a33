// Pixel work on scanned sides: 8-bit rasters in, delivered frames out.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "scan_settings.h"

namespace vscanner {

// 8 bits per channel, 3 (RGB) or 1 (grey) channels, rows packed top first.
struct Raster {
    int width = 0;
    int height = 0;
    int channels = 3;
    std::vector<uint8_t> pixels;
};

// A finished image as delivered: frame format 1 RGB or 0 grey, depth 8 or 1.
struct ScanImage {
    int32_t format = 1;
    int32_t depth = 8;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bytes_per_line = 0;
    std::vector<uint8_t> data;
};

using ToneTables = std::array<std::array<uint8_t, 256>, 3>;

// Brightness, contrast and gamma, then the custom tone curve when enabled
// (tables: red or grey, green, blue).
ToneTables BuildToneTables(const ScanSettings& settings, const uint8_t* curve_block);
void ApplyTone(Raster& raster, const ToneTables& tables);
// Whether a page holds enough saturated pixels to be kept in colour.
bool IsColourful(const Raster& raster);
// Share of ink pixels, ignoring a margin where feeder shadows fall. The
// invoice variant counts only dark neutral pixels, so tinted paper and red
// stamps do not make a page count as written on.
double InkRatio(const Raster& raster, bool invoice);
bool IsBlank(const Raster& raster, int sensitivity, bool invoice);
Raster SideBySide(const Raster& left, const Raster& right);
void SplitHalves(const Raster& raster, Raster& left, Raster& right);
// Converts to the delivered frame: RGB, grey, or 1-bit (bit set = black, as
// SANE front ends and the image library read lineart).
ScanImage ToImage(const Raster& raster, ColorMode mode, const ScanSettings& settings);

}  // namespace vscanner
