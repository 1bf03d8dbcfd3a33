// Paper names the device offers, with their sizes.
#pragma once

#include <string>
#include <vector>

namespace vscanner {

struct PaperSize {
    std::string name;
    double width_mm = 0;
    double height_mm = 0;
};

// Largest sheet the feeder takes.
constexpr double kMaxWidthMm = 297;
constexpr double kMaxHeightMm = 420;

// Names shown by the "纸张尺寸" option, in menu order.
const std::vector<std::string>& PaperMenu();
// Size of a fixed paper name; false for unknown names and for the
// source-dependent entries ("匹配原始尺寸", "最大扫描尺寸自动裁切").
bool LookupPaper(const std::string& name, PaperSize& out);

}  // namespace vscanner
