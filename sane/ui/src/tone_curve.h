// Tone curves and the driver's curve block: four curves (all colours, red,
// green, blue; or one grey curve), each two end points and up to four inner
// control points, turned into 256-entry output tables by the polynomial
// through all of its points.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace jzsane::ui {

struct curve_point {
    int in;
    int out;
};
// Sorted by input; the first and last are the end points (inputs 0 and 255).
using tone_curve = std::vector<curve_point>;

inline constexpr size_t kCurveBlockSize = 808;
inline constexpr int kMaxInnerPoints = 4;
inline constexpr int kCurves = 4;

tone_curve identity_curve();
// Each entry: the polynomial's value, limited to 0..255 and to the range of
// the end points' outputs, rounded half up.
std::array<uint8_t, 256> curve_table(const tone_curve& curve);

// Colour tables: the curve for all colours, then the colour's own curve. A
// grey block carries the first curve only, in every table.
std::array<uint8_t, kCurveBlockSize> write_curve_block(
    const std::array<tone_curve, kCurves>& curves, bool grey);
// The inner points of a block; end points start at (0, 0) and (255, 255).
std::array<tone_curve, kCurves> read_curve_block(const uint8_t* block, size_t length);

struct tone_scheme {
    const char* name;
    tone_curve curve;  // for all colours; the colours' own curves are reset
};
const std::vector<tone_scheme>& tone_schemes();

}  // namespace jzsane::ui
