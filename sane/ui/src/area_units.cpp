/*
 * Converts scan-area lengths between millimetres and the editor's units, formats them for display,
 * and keeps a rectangle inside the paper. For a positive dpi, each conversion undoes the other.
 */
#include "area_units.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace jzsane::ui {
namespace {

constexpr double kMmPerInch = 25.4;

}  // namespace

double mm_to_unit(double mm, area_unit unit, int dpi) {
    switch (unit) {
        case area_unit::inch:
            return mm / kMmPerInch;
        case area_unit::px:
            // For example, 25.4 mm at 300 dpi gives 300 px.
            return mm * dpi / kMmPerInch;
        case area_unit::mm:
            break;
    }
    return mm;
}

double unit_to_mm(double value, area_unit unit, int dpi) {
    switch (unit) {
        case area_unit::inch:
            return value * kMmPerInch;
        case area_unit::px:
            // A zero or negative dpi gives 0 mm instead of dividing by it.
            return dpi > 0 ? value / dpi * kMmPerInch : 0;
        case area_unit::mm:
            break;
    }
    return value;
}

std::string unit_text(double value, area_unit unit) {
    char text[32];
    if (unit == area_unit::px) {
        std::snprintf(text, sizeof text, "%d", static_cast<int>(std::lround(value)));
    } else {
        std::snprintf(text, sizeof text, "%.2f", value);
    }
    return text;
}

area_rect clamp_to_paper(area_rect area, double paper_width, double paper_height) {
    area.width = std::clamp(area.width, 0.0, paper_width);
    area.height = std::clamp(area.height, 0.0, paper_height);
    // Width and height are clamped first, so with a non-negative paper size the upper bound
    // paper_width - width is at least 0, as std::clamp requires.
    area.left = std::clamp(area.left, 0.0, paper_width - area.width);
    area.top = std::clamp(area.top, 0.0, paper_height - area.height);
    return area;
}

}  // namespace jzsane::ui
