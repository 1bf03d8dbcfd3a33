// The tools that paint on one page: a text watermark and area clean-up.
#include <cstring>

#include "JzImgProc.h"
#include "tools/ImageHandle.h"
#include "tools/Tools.h"

namespace tools {

namespace {

// A watermark is a line or two; a longer text is refused rather than laid out
// at length on the service thread.
constexpr size_t kMaxWatermarkText = 4096;

// Maps a position text to the base library's mark code. The four flags name the margins that apply
// to that position.
struct PositionCode {
    const char* text;
    int code;
    // Which margins shrink the drawing region.
    bool left, top, right, bottom;
};

// Only these ten exact, case-sensitive texts are accepted. center and location shrink no margin.
const PositionCode kPositions[] = {
    {"left", JZ_MARK_LEFT, true, false, false, false},
    {"top", JZ_MARK_TOP, false, true, false, false},
    {"right", JZ_MARK_RIGHT, false, false, true, false},
    {"bottom", JZ_MARK_BOTTOM, false, false, false, true},
    {"left_top", JZ_MARK_LEFT_TOP, true, true, false, false},
    {"right_top", JZ_MARK_RIGHT_TOP, false, true, true, false},
    {"left_bottom", JZ_MARK_LEFT_BOTTOM, true, false, false, true},
    {"right_bottom", JZ_MARK_RIGHT_BOTTOM, false, false, true, true},
    {"center", JZ_MARK_CENTER, false, false, false, false},
    {"location", JZ_MARK_LOCATION, false, false, false, false},
};

// Any character outside 0-9, a-f and A-F gives -1, which makes the whole colour invalid.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Accepts exactly "#" and six hex digits, with the first pair in the lowest byte. Example:
// "#112233" gives 0x332211. On false, colour is left as it was.
bool ParseColourText(const std::string& text, uint32_t* colour) {
    if (text.size() != 7 || text[0] != '#') return false;
    uint32_t value = 0;
    for (int byte = 0; byte < 3; ++byte) {
        int high = HexDigit(text[1 + 2 * byte]), low = HexDigit(text[2 + 2 * byte]);
        if (high < 0 || low < 0) return false;
        value |= static_cast<uint32_t>(high * 16 + low) << (8 * byte);
    }
    *colour = value;
    return true;
}

// Every argument is checked before the file is loaded. Any failure returns -1 with out empty;
// otherwise the result is SaveResultImage's.
int WatermarkImage(const ToolTarget& target, const std::string& path, const WatermarkArgs& args,
                   std::string* out) {
    out->clear();
    if (path.empty() || args.text.empty() || args.color.empty() || args.font_name.empty())
        return -1;
    if (args.text.size() > kMaxWatermarkText) return -1;
    // The cast to unsigned makes a negative opacity fail too, since it becomes a huge value.
    if (static_cast<unsigned>(args.opacity) > 255) return -1;
    if (args.margin_left < 0 || args.margin_top < 0 || args.margin_right < 0 ||
        args.margin_bottom < 0 || args.font_size <= 0)
        return -1;
    // The font record holds 63 bytes and the terminator; a longer name is refused
    // rather than cut into another typeface's name.
    JzWatermarkFont font{};
    if (args.font_name.size() >= sizeof font.name) return -1;
    const PositionCode* position = nullptr;
    // No break is needed: the texts differ, so at most one entry matches.
    for (const PositionCode& p : kPositions)
        if (args.position == p.text) position = &p;
    uint32_t colour = 0;
    if (!position || !ParseColourText(args.color, &colour)) return -1;

    ImageHandle image;
    if (!LoadImage(path, JZ_IMAGE_KEEP, &image)) return -1;
    JzRect region{};
    // The drawing region starts as the image's current region of interest. The margins of the
    // chosen position then shrink it.
    JzBase_GetImageROI(image.get(), &region);
    // In 64 bits so that huge margins give an empty region, which is refused.
    int64_t left = region.left, top = region.top, right = region.right, bottom = region.bottom;
    // Example: right_bottom with margins 10 on a 0..100 by 0..80 region gives 0..90 by 0..70.
    if (position->left) left += args.margin_left;
    if (position->top) top += args.margin_top;
    if (position->right) right -= args.margin_right;
    if (position->bottom) bottom -= args.margin_bottom;
    // Example: a left margin of 150 on a region 100 wide makes left 150, not less than right 100,
    // so the call is refused.
    if (left >= right || top >= bottom) return -1;
    region = {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
              static_cast<int32_t>(bottom)};

    // Copies the terminator too. The size check above keeps this within font.name.
    memcpy(font.name, args.font_name.c_str(), args.font_name.size() + 1);
    font.size = args.font_size;
    font.bold = args.bold;
    font.underline = args.underline;
    font.italic = args.italic;
    font.strikeout = args.strikeout;
    // The shrunk region is set on the image, so the watermark call works inside it.
    if (JzBase_SetImageROI(image.get(), &region) != 0) return -1;
    // Opacity goes in the top byte. Example: opacity 128 with "#112233" gives 0x80332211.
    colour |= static_cast<uint32_t>(args.opacity) << 24;
    if (JzImgProc_AddImageWatermark(image.get(), args.text.c_str(), colour, position->code,
                                    args.location_x, args.location_y, &font) != 0)
        return -1;
    return SaveResultImage(target, image.get(), out);
}

// Only the mode texts "inside" and "outside" select a code. Any other text leaves code 0, which is
// refused below with a bad colour.
int DecontaminateImage(const ToolTarget& target, const std::string& path, const std::string& color,
                       int x, int y, int width, int height, const std::string& mode,
                       std::string* out) {
    out->clear();
    // The rectangle is only checked for sign and size here, not against the image's size.
    if (path.empty() || color.empty() || x < 0 || y < 0 || width <= 0 || height <= 0) return -1;
    int code = mode == "inside" ? JZ_CLEAN_INSIDE : mode == "outside" ? JZ_CLEAN_OUTSIDE : 0;
    uint32_t colour = 0;
    if (code == 0 || !ParseColourText(color, &colour)) return -1;
    ImageHandle image;
    if (!LoadImage(path, JZ_IMAGE_KEEP, &image)) return -1;
    // The same image is passed as source and destination, so the clean-up is done in place before
    // saving.
    if (JzImgProc_ImageDecontamination(image.get(), image.get(), code, x, y, width, height,
                                       colour) != 0)
        return -1;
    return SaveResultImage(target, image.get(), out);
}

}  // namespace tools
