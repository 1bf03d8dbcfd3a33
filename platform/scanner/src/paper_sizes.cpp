/*
 * Keeps one fixed table of paper names with their sizes in millimetres, width before height, and
 * derives from it both the menu of names and a lookup by name. Both are built once, on first use,
 * as function-local statics.
 */
#include "paper_sizes.h"

namespace vscanner {
namespace {

const std::vector<PaperSize>& FixedSizes() {
    static const std::vector<PaperSize> sizes = {
        {"A3", 297, 420},
        {"8开", 297, 420},
        {"A4", 210, 297},
        {"A4横向", 297, 210},
        {"16开", 210, 285},
        {"16开横向", 285, 210},
        {"A5", 148, 210},
        {"A5横向", 210, 148},
        {"A6", 105, 148},
        {"A6横向", 148, 105},
        {"B4", 257, 364},
        {"B5", 176, 250},
        {"B5横向", 250, 176},
        {"B6", 125, 176},
        {"B6横向", 176, 125},
        {"Letter", 215.9, 279.4},
        {"Letter横向", 279.4, 215.9},
        {"Double Letter", 279.4, 431.8},
        {"LEGAL", 215.9, 355.6},
        {"三联试卷", 297, 420},
        {"最大扫描尺寸", kMaxWidthMm, kMaxHeightMm},
    };
    return sizes;
}

}  // namespace

const std::vector<std::string>& PaperMenu() {
    // The fixed table's order is kept, minus '最大扫描尺寸', which is re-added after '匹配原始尺寸' so it
    // appears only once.
    static const std::vector<std::string> menu = [] {
        std::vector<std::string> names;
        for (const PaperSize& size : FixedSizes())
            if (size.name != "最大扫描尺寸") names.push_back(size.name);
        names.push_back("匹配原始尺寸");
        names.push_back("最大扫描尺寸");
        names.push_back("最大扫描尺寸自动裁切");
        return names;
    }();
    return menu;
}

// Linear search where the first equal name wins; out is untouched when it returns false.
bool LookupPaper(const std::string& name, PaperSize& out) {
    for (const PaperSize& size : FixedSizes()) {
        if (size.name == name) {
            out = size;
            return true;
        }
    }
    return false;
}

}  // namespace vscanner
