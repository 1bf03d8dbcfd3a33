/*
 * Turns tone curves into lookup tables and packs them into the driver's curve block, or unpacks
 * them from it. curve_table samples the single polynomial through all of a curve's points at every
 * input. The block holds one count byte per curve from offset 4, two bytes per inner point from
 * offset 8 with eight bytes per curve, and three 256-byte tables from offset 40. read_curve_block
 * recovers only the inner points, placed between fixed end points.
 */
#include "tone_curve.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace jzsane::ui {
namespace {

constexpr size_t kCountsOffset = 4;
constexpr size_t kPointsOffset = 8;
constexpr size_t kPointsStride = 8;
constexpr size_t kTablesOffset = 40;
constexpr size_t kTableSize = 256;

// The coefficients (lowest power first) of the polynomial through the points,
// or none when two points share an input.
std::vector<double> polynomial(const tone_curve& curve) {
    const size_t n = curve.size();
    // Row r is 1, x, x², ... for point r's input, followed by its output. Elimination with partial
    // pivoting solves it, so n points give a polynomial of degree n - 1; three points such as
    // (0,0), (128,170), (255,255) give a quadratic.
    std::vector<std::vector<double>> rows(n, std::vector<double>(n + 1));
    for (size_t r = 0; r < n; ++r) {
        double power = 1;
        for (size_t c = 0; c < n; ++c) {
            rows[r][c] = power;
            power *= curve[r].in;
        }
        rows[r][n] = curve[r].out;
    }
    for (size_t col = 0; col < n; ++col) {
        size_t pivot = col;
        for (size_t r = col + 1; r < n; ++r) {
            if (std::abs(rows[r][col]) > std::abs(rows[pivot][col])) pivot = r;
        }
        // Repeated inputs leave a zero pivot. The empty result makes curve_table evaluate 0
        // everywhere, which clamps to the lower bound.
        if (std::abs(rows[pivot][col]) < 1e-12) return {};
        std::swap(rows[col], rows[pivot]);
        for (size_t r = col + 1; r < n; ++r) {
            const double factor = rows[r][col] / rows[col][col];
            for (size_t c = col; c <= n; ++c) rows[r][c] -= factor * rows[col][c];
        }
    }
    std::vector<double> coefficients(n);
    for (size_t r = n; r-- > 0;) {
        double sum = rows[r][n];
        for (size_t c = r + 1; c < n; ++c) sum -= rows[r][c] * coefficients[c];
        coefficients[r] = sum / rows[r][r];
    }
    return coefficients;
}

}  // namespace

tone_curve identity_curve() { return {{0, 0}, {255, 255}}; }

std::array<uint8_t, 256> curve_table(const tone_curve& curve) {
    std::array<uint8_t, 256> table{};
    // Fewer than two points give the identity table.
    if (curve.size() < 2) {
        for (int i = 0; i < 256; ++i) table[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
        return table;
    }
    const std::vector<double> coefficients = polynomial(curve);
    // Only the end points set the bounds, so the inner points of (0,0), (64,40), (192,215),
    // (255,255) cannot push any entry outside 0..255.
    const double low = std::max(0, std::min(curve.front().out, curve.back().out));
    const double high = std::min(255, std::max(curve.front().out, curve.back().out));
    for (int i = 0; i < 256; ++i) {
        double value = 0;
        // Horner's rule, from the highest coefficient down.
        for (size_t k = coefficients.size(); k-- > 0;) value = value * i + coefficients[k];
        value = std::clamp(value, low, high);
        table[static_cast<size_t>(i)] = static_cast<uint8_t>(std::floor(value + 0.5));
    }
    return table;
}

std::array<uint8_t, kCurveBlockSize> write_curve_block(
    const std::array<tone_curve, kCurves>& curves, bool grey) {
    std::array<uint8_t, kCurveBlockSize> block{};
    for (size_t c = 0; c < kCurves; ++c) {
        if (grey && c > 0) break;
        const tone_curve& curve = curves[c];
        // Ends are not stored, and at most kMaxInnerPoints inner points are kept: a seven-point
        // curve stores its first four inner points.
        const size_t inner =
            curve.size() >= 2 ? std::min<size_t>(curve.size() - 2, kMaxInnerPoints) : 0;
        block[kCountsOffset + c] = static_cast<uint8_t>(inner);
        for (size_t p = 0; p < inner; ++p) {
            block[kPointsOffset + c * kPointsStride + 2 * p] =
                static_cast<uint8_t>(curve[p + 1].in);
            block[kPointsOffset + c * kPointsStride + 2 * p + 1] =
                static_cast<uint8_t>(curve[p + 1].out);
        }
    }
    // Each table maps an input through the all-colours curve and then the colour's own curve, as
    // own[all[i]]. In grey mode all three tables are the first curve's table.
    const std::array<uint8_t, 256> all = curve_table(curves[0]);
    for (size_t t = 0; t < 3; ++t) {
        std::array<uint8_t, 256> table = all;
        if (!grey) {
            const std::array<uint8_t, 256> own = curve_table(curves[t + 1]);
            for (size_t i = 0; i < kTableSize; ++i) table[i] = own[all[i]];
        }
        std::memcpy(block.data() + kTablesOffset + t * kTableSize, table.data(), kTableSize);
    }
    return block;
}

std::array<tone_curve, kCurves> read_curve_block(const uint8_t* block, size_t length) {
    std::array<tone_curve, kCurves> curves;
    for (size_t c = 0; c < kCurves; ++c) {
        tone_curve& curve = curves[c];
        curve = identity_curve();
        // A missing block, or one too short to reach the tables, leaves every curve as the
        // identity.
        if (!block || length < kTablesOffset) continue;
        const size_t inner = std::min<size_t>(block[kCountsOffset + c], kMaxInnerPoints);
        int last = 0;
        for (size_t p = 0; p < inner; ++p) {
            const int in = block[kPointsOffset + c * kPointsStride + 2 * p];
            const int out = block[kPointsOffset + c * kPointsStride + 2 * p + 1];
            // Points out of order or on an end point cannot be edited; they are dropped.
            if (in <= last || in >= 255) continue;
            // Inserting before the last end point keeps inputs ascending.
            curve.insert(curve.end() - 1, {in, out});
            last = in;
        }
    }
    return curves;
}

const std::vector<tone_scheme>& tone_schemes() {
    // Built on first use and shared by every caller.
    static const std::vector<tone_scheme> schemes = {
        {"默认", identity_curve()},
        {"彩色负片（RGB）", {{0, 255}, {255, 0}}},
        {"较亮", {{0, 0}, {128, 170}, {255, 255}}},
        {"较暗", {{0, 0}, {128, 86}, {255, 255}}},
        {"增强对比度", {{0, 0}, {64, 40}, {192, 215}, {255, 255}}},
    };
    return schemes;
}

}  // namespace jzsane::ui
