// Pages the image processing tests make for themselves: text rendered with
// Pango and Cairo at a chosen resolution, then turned, skewed onto a dark
// scanner background, or soiled with noise, specks and punch holes.
#pragma once

#include <string>
#include <vector>

#include "test_support.h"

namespace pagetest {

using imgtest::Image;

struct PageLayout {
    double width_mm = 210;
    double height_mm = 297;
    int dpi = 150;
    std::vector<std::string> lines;
    std::string family = "DejaVu Serif";
    double font_pt = 12;
    double left_mm = 25;
    double top_mm = 30;
    double line_gap = 1.6;  // line pitch in font sizes
};

// A white page with the lines in black, as an image of the given type.
Image RenderPage(const PageLayout& layout, uint32_t type = JZ_IMAGE_RGB);
// A uniform image.
Image Plain(uint32_t w, uint32_t h, uint32_t type, uint8_t level, uint32_t dpi = 150);

// The page turned clockwise by degrees (any angle) and laid on a background
// of the given level, with border pixels of background on every side.
Image OnBackground(JzImage page, double degrees, uint8_t background, int border);
// The page turned by quarter turns clockwise (1, 2, 3).
Image QuarterTurns(JzImage page, int turns);

// Soiling, in picture coordinates. Grey levels apply to every channel.
void FillRect(JzImage image, int x0, int y0, int x1, int y1, uint8_t level);
void FillDisc(JzImage image, int cx, int cy, int radius, uint8_t level);
void AddNoise(JzImage image, int amplitude, unsigned seed);

// Skew of the text lines in degrees as Leptonica's skew finder sees it.
double MeasureSkew(JzImage image);
// Pixels darker than the level inside a rectangle (grey or colour images).
int DarkPixels(JzImage image, int x0, int y0, int x1, int y1, uint8_t level = 128);

}  // namespace pagetest
