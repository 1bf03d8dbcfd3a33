// The units of the scan-area editor. The area is kept in millimetres; the
// edits show it in the chosen unit.
#pragma once

#include <string>

namespace jzsane::ui {

enum class area_unit { mm = 0, inch = 1, px = 2 };

double mm_to_unit(double mm, area_unit unit, int dpi);
double unit_to_mm(double value, area_unit unit, int dpi);
// Pixels as whole numbers ("%d", rounded), the others as "%.2f".
std::string unit_text(double value, area_unit unit);

struct area_rect {
    double left = 0, top = 0, width = 0, height = 0;  // millimetres
};

// The rectangle moved inside the paper: no negative size, nothing beyond it.
area_rect clamp_to_paper(area_rect area, double paper_width, double paper_height);

}  // namespace jzsane::ui
