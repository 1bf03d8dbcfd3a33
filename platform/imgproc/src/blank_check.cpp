// Blank-page check. The page's border is ignored (edge shadows, punch holes);
// inside it, pixels clearly darker than the paper count as ink. Ink is
// gathered into small cells, and connected groups of cells no larger than a
// dust speck are dropped (with them lone noisy pixels); a page with any
// larger group is not blank.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "JzImgProc.h"
#include "image_access.h"

namespace jzimgproc {
namespace {

constexpr JzBlankCheckParams kDefaults{80, 70, 1.5};

// Grey level of pixel x of a row of the given type.
template <uint32_t Type>
inline uint32_t Grey(const uint8_t* row, uint32_t x) {
    if constexpr (Type == JZ_IMAGE_RGB) {
        return (row[x * 3] + 2u * row[x * 3 + 1] + row[x * 3 + 2]) >> 2;
    } else if constexpr (Type == JZ_IMAGE_GRAY) {
        return row[x];
    } else {
        return BitAt(row, x) ? 0 : 255;
    }
}

inline uint32_t Grey(const uint8_t* row, uint32_t type, uint32_t x) {
    return type == JZ_IMAGE_RGB    ? Grey<JZ_IMAGE_RGB>(row, x)
           : type == JZ_IMAGE_GRAY ? Grey<JZ_IMAGE_GRAY>(row, x)
                                   : Grey<JZ_IMAGE_BW>(row, x);
}

struct Area {
    uint32_t x0, y0, x1, y1;
};

// Sampling pitch and cell size in pixels: cells half a millimetre wide and
// one high, sampled along one row every hundredth of an inch. Rows cost
// memory bandwidth, so only the middle row of each cell is read; every line
// of text and every stroke of handwriting crosses such rows with its
// upright parts.
struct Grid {
    uint32_t step;
    uint32_t cell;    // width
    uint32_t height;  // twice the width
    uint32_t cols;
    uint32_t rows;
};

// Dark samples per cell, saturating at 255.
template <uint32_t Type>
void CountInk(const ImageView& view, const Area& area, const Grid& grid, uint32_t threshold,
              std::vector<uint8_t>& count) {
    for (uint32_t y = area.y0 + grid.height / 2; y < area.y1; y += grid.height) {
        const uint8_t* row = view.Row(y);
        uint8_t* cells = count.data() + size_t{(y - area.y0) / grid.height} * grid.cols;
        for (uint32_t c = 0; c < grid.cols; ++c) {
            uint32_t begin = area.x0 + c * grid.cell;
            uint32_t end = std::min(begin + grid.cell, area.x1);
            uint32_t dark = 0;
            for (uint32_t x = begin; x < end; x += grid.step)
                dark += Grey<Type>(row, x) < threshold;
            cells[c] = static_cast<uint8_t>(std::min<uint32_t>(cells[c] + dark, 255));
        }
    }
}

// Level of the paper: the median of a sparse sample of the area, since paper
// covers most of any page that could be blank.
uint32_t PaperLevel(const ImageView& view, const Area& area) {
    std::array<uint32_t, 256> histogram{};
    uint32_t step = std::max(1u, std::min(area.x1 - area.x0, area.y1 - area.y0) / 200);
    uint32_t count = 0;
    for (uint32_t y = area.y0; y < area.y1; y += step) {
        const uint8_t* row = view.Row(y);
        for (uint32_t x = area.x0; x < area.x1; x += step, ++count)
            ++histogram[Grey(row, view.info.type, x)];
    }
    uint32_t seen = 0;
    for (uint32_t level = 255;; --level) {
        seen += histogram[level];
        if (seen * 2 >= count || level == 0) return level;
    }
}

// True when some 8-connected group of ink cells spans more than a speck:
// speck_x cells across or speck_y down.
bool HasInk(const std::vector<uint8_t>& ink, uint32_t cols, uint32_t rows, uint32_t speck_x,
            uint32_t speck_y) {
    std::vector<uint8_t> seen(ink.size(), 0);
    std::vector<uint32_t> stack;
    for (uint32_t start = 0; start < ink.size(); ++start) {
        if (!ink[start] || seen[start]) continue;
        uint32_t x0 = start % cols, x1 = x0, y0 = start / cols, y1 = y0;
        seen[start] = 1;
        stack.assign(1, start);
        while (!stack.empty()) {
            uint32_t cell = stack.back();
            stack.pop_back();
            uint32_t cx = cell % cols, cy = cell / cols;
            x0 = std::min(x0, cx), x1 = std::max(x1, cx), y0 = std::min(y0, cy),
            y1 = std::max(y1, cy);
            if (x1 - x0 >= speck_x || y1 - y0 >= speck_y) return true;
            for (uint32_t ny = cy ? cy - 1 : 0; ny <= std::min(cy + 1, rows - 1); ++ny)
                for (uint32_t nx = cx ? cx - 1 : 0; nx <= std::min(cx + 1, cols - 1); ++nx) {
                    uint32_t n = ny * cols + nx;
                    if (ink[n] && !seen[n]) {
                        seen[n] = 1;
                        stack.push_back(n);
                    }
                }
        }
    }
    return false;
}

}  // namespace
}  // namespace jzimgproc

using namespace jzimgproc;

extern "C" int JzImgProc_ImageBlankCheck(JzImage image, const JzBlankCheckParams* params,
                                         int* blank) {
    ImageView view;
    if (!blank || !view.Load(image)) return -1;
    const JzBlankCheckParams& p = params ? *params : kDefaults;
    if (p.margin_permille < 0 || p.margin_permille >= 500 || p.ink_contrast <= 0 ||
        !(p.speck_mm >= 0))
        return -1;
    try {
        const uint32_t w = view.info.width, h = view.info.height;
        Area area{static_cast<uint32_t>(uint64_t{w} * p.margin_permille / 1000),
                  static_cast<uint32_t>(uint64_t{h} * p.margin_permille / 1000), 0, 0};
        area.x1 = w - area.x0;
        area.y1 = h - area.y0;
        uint32_t paper = PaperLevel(view, area);
        if (paper <= static_cast<uint32_t>(p.ink_contrast)) {
            *blank = 1;
            return 0;
        }
        const uint32_t threshold = paper - p.ink_contrast;

        uint32_t xdpi = 0, ydpi = 0;
        JzBase_GetImageResolution(image, &xdpi, &ydpi);
        const double dpi = std::max(50u, std::min(xdpi, ydpi));
        Grid grid{};
        grid.step = std::max(1u, static_cast<uint32_t>(std::lround(dpi / 100)));
        grid.cell =
            grid.step * std::max(2u, static_cast<uint32_t>(std::lround(dpi / 50 / grid.step)));
        grid.cols = (area.x1 - area.x0 + grid.cell - 1) / grid.cell;
        grid.height = 2 * grid.cell;
        grid.rows = (area.y1 - area.y0 + grid.height - 1) / grid.height;
        std::vector<uint8_t> count(size_t{grid.cols} * grid.rows, 0);
        switch (view.info.type) {
            case JZ_IMAGE_RGB:
                CountInk<JZ_IMAGE_RGB>(view, area, grid, threshold, count);
                break;
            case JZ_IMAGE_GRAY:
                CountInk<JZ_IMAGE_GRAY>(view, area, grid, threshold, count);
                break;
            default:
                CountInk<JZ_IMAGE_BW>(view, area, grid, threshold, count);
                break;
        }
        const double speck = p.speck_mm * dpi / 25.4;
        auto cells = [speck](uint32_t size) {
            return std::max(1u, static_cast<uint32_t>(std::ceil(speck / size)));
        };
        *blank = HasInk(count, grid.cols, grid.rows, cells(grid.cell), cells(grid.height)) ? 0 : 1;
        return 0;
    } catch (...) {
        return -1;
    }
}
