// The option values a scan works from, taken as one snapshot at start so the
// scan thread never reads the live options.
#pragma once

#include <string>

namespace vscanner {

enum class ColorMode { Color, Gray, BlackWhite, Auto };
enum class PageMode { Simplex, Duplex, SkipBlankGeneral, SkipBlankInvoice, Folded };

struct ScanSettings {
    ColorMode color = ColorMode::Color;
    int dpi = 200;
    std::string paper = "A4";
    bool custom_area = false;
    double area_left = 0, area_top = 0, area_right = 210, area_bottom = 297;  // mm
    PageMode pages = PageMode::Duplex;
    int blank_sensitivity = 50;  // 1..100, higher skips more
    bool continuous = true;
    int sheet_count = 1;
    int orientation = 0;  // clockwise degrees, or -1 for text direction detection
    bool split = false;
    bool deskew = false;
    bool noise_reduction = false;
    int noise_size = 10;  // largest speck removed, in pixels
    int bw_threshold = 128;
    bool tone_curve = false;
    int brightness = 128;  // 1..255, 128 neutral
    int contrast = 4;      // 1..7, 4 neutral
    double gamma = 1.0;
    bool back_rotate_180 = false;
    bool double_feed_check = true;
};

}  // namespace vscanner
