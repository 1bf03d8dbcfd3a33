/*
 * Finds SANE's four scan-area corner options and maps paper-size choices to corner values and
 * back. Offer records each corner's option number and range. Choices, Current and Corners then
 * work only from those ranges, placing every paper at the minimum top-left corner.
 */
#include "scan_area.h"

#include <sane/saneopts.h>

#include <cmath>
#include <cstring>

namespace sanebridge {
namespace {

struct Paper {
    const char* name;
    double width;
    double height;
};

constexpr Paper kPapers[] = {
    {"A3", 297, 420}, {"A4", 210, 297},         {"A5", 148, 210},
    {"A6", 105, 148}, {"B4", 257, 364},         {"B5", 176, 250},
    {"B6", 125, 176}, {"Letter", 215.9, 279.4}, {"Legal", 215.9, 355.6},
};

constexpr const char* kCornerNames[4] = {SANE_NAME_SCAN_TL_X, SANE_NAME_SCAN_TL_Y,
                                         SANE_NAME_SCAN_BR_X, SANE_NAME_SCAN_BR_Y};

// Corners compare to a tenth of a millimetre: SANE's fixed point and the
// backends' own rounding move them by less.
bool Near(double a, double b) { return std::fabs(a - b) < 0.1; }

// Fixed-point ranges are converted to millimetres, and integer ranges are used as they are.
double RangeValue(const SANE_Option_Descriptor& d, SANE_Word word) {
    return d.type == SANE_TYPE_FIXED ? SANE_UNFIX(word) : word;
}

}  // namespace

void ScanArea::Offer(int index, const SANE_Option_Descriptor& d) {
    // Only single-word, range-constrained millimetre options qualify. Any other option leaves the
    // corner's index at 0, which Present reads as missing.
    if (!d.name || d.unit != SANE_UNIT_MM || d.constraint_type != SANE_CONSTRAINT_RANGE ||
        (d.type != SANE_TYPE_FIXED && d.type != SANE_TYPE_INT) || d.size != sizeof(SANE_Word))
        return;
    for (int i = 0; i < 4; ++i) {
        if (std::strcmp(d.name, kCornerNames[i]) != 0) continue;
        corners_[i] = {index, RangeValue(d, d.constraint.range->min),
                       RangeValue(d, d.constraint.range->max)};
    }
}

bool ScanArea::Present() const {
    for (const ScanCorner& corner : corners_)
        if (!corner.index) return false;
    return true;
}

std::vector<std::string> ScanArea::Choices() const {
    std::vector<std::string> choices{kMaxArea};
    for (const Paper& paper : kPapers) {
        double corners[4];
        // A paper is offered only when it fits. For example, with br-y up to 297 mm and top at 0,
        // A4 (297) fits but Legal (355.6) does not.
        if (Corners(paper.name, corners)) choices.push_back(paper.name);
    }
    choices.push_back(kCustomArea);
    return choices;
}

std::string ScanArea::Current(double left, double top, double right, double bottom) const {
    const double shown[4] = {left, top, right, bottom};
    // Choices are tried in order, so when a paper equals the whole area, the whole area is
    // reported. "自定义" never matches because Corners refuses it.
    for (const std::string& choice : Choices()) {
        double corners[4];
        if (!Corners(choice, corners)) continue;
        bool same = true;
        for (int i = 0; i < 4; ++i) same = same && Near(shown[i], corners[i]);
        if (same) return choice;
    }
    return kCustomArea;
}

bool ScanArea::Corners(const std::string& choice, double corners[4]) const {
    const double left = corners_[0].min, top = corners_[1].min;
    if (choice == kMaxArea) {
        const double whole[4] = {left, top, corners_[2].max, corners_[3].max};
        std::memcpy(corners, whole, sizeof whole);
        return true;
    }
    for (const Paper& paper : kPapers) {
        if (choice != paper.name) continue;
        // Papers are laid out from the ranges' minimums, not from the corners' current values.
        if (left + paper.width > corners_[2].max || top + paper.height > corners_[3].max)
            return false;
        const double sized[4] = {left, top, left + paper.width, top + paper.height};
        std::memcpy(corners, sized, sizeof sized);
        return true;
    }
    return false;
}

}  // namespace sanebridge
