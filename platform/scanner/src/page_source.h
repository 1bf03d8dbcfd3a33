// Where the sheets in the feeder come from: generated documents or the image
// files of a folder. A source hands out one side at a time; the composer
// places it on the scan window.
#pragma once

#include <cairo.h>

#include <functional>
#include <memory>
#include <string>

#include "device_config.h"

namespace vscanner {

struct SidePage {
    double width_mm = 210;
    double height_mm = 297;
    int content_rotation = 0;  // clockwise degrees of the text on the sheet
    double skew = 0;           // degrees the sheet runs askew through the feeder
    // Paints the side in millimetres on a white sheet at (0,0)-(width,height).
    std::function<void(cairo_t*)> draw;
};

class PageSource {
  public:
    virtual ~PageSource() = default;
    // Side number `side` of the current scan: sheet k has sides 2k-1 (front) and 2k (back).
    virtual SidePage Side(int side) = 0;
};

std::unique_ptr<PageSource> MakeGeneratedSource(const PageSourceConfig& config);
// A folder without readable images yields blank A4 sides (logged).
std::unique_ptr<PageSource> MakeFolderSource(const PageSourceConfig& config);

inline std::unique_ptr<PageSource> MakePageSource(const PageSourceConfig& config) {
    return config.folder ? MakeFolderSource(config) : MakeGeneratedSource(config);
}

}  // namespace vscanner
