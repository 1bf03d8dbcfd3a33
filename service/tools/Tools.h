// The image tools. Each returns 0 or -1; outputs go where the target says
// (kept ones are registered) and the output path or list is emptied first and
// set only on success. Every precondition is checked before a file is touched,
// inputs that cannot be read are left out, and a failed tool leaves no output
// file behind. Paths are in the system code page.
#pragma once

#include <string>
#include <vector>

#include "tools/ToolTarget.h"

namespace tools {

// mode "horz" with align "top", "bottom" or "center", or mode "vert" with
// align "left", "right" or "center"; interval in pixels between images.
int MergeImage(const ToolTarget& target, const std::vector<std::string>& paths,
               const std::string& mode, const std::string& align, int interval, std::string* out);
// format "tif", "pdf" or "ofd"; compression "none", "lzw", "jpeg" or
// "ccitt-g4"; quality 0..100. Pages stream to the file one at a time.
int MakeMultiImage(const ToolTarget& target, const std::vector<std::string>& paths,
                   const std::string& format, const std::string& compression, int quality,
                   std::string* out);
// names empty: each file under its own file name. Otherwise one non-empty
// name per path. A later entry of the same name replaces an earlier one.
int MakeZipFile(const ToolTarget& target, const std::vector<std::string>& paths,
                const std::vector<std::string>& names, std::string* out);

// mode "horz" cuts at x = location, "vert" at y = location; parts in order
// left/top first. Succeeds when at least one part was written.
int SplitImage(const ToolTarget& target, const std::string& path, const std::string& mode,
               int location, std::vector<std::string>* out);
int DeskewImage(const ToolTarget& target, const std::string& path, std::string* out);
int ClipImage(const ToolTarget& target, const std::string& path, int x, int y, int width,
              int height, std::string* out);
// Turns the page upright by the direction of its text; an unchanged copy when
// the direction cannot be told.
int CorrectImageDirection(const ToolTarget& target, const std::string& path, std::string* out);

struct WatermarkArgs {
    std::string text;
    std::string color = "#000000";
    int opacity = 255;
    std::string position = "location";
    int margin_left = 0, margin_top = 0, margin_right = 0, margin_bottom = 0;
    int location_x = 0, location_y = 0;
    std::string font_name;
    int font_size = 20;
    bool bold = false, underline = false, italic = false, strikeout = false;
};
int WatermarkImage(const ToolTarget& target, const std::string& path, const WatermarkArgs& args,
                   std::string* out);

// mode "inside" or "outside" the rectangle; color is a colour text.
int DecontaminateImage(const ToolTarget& target, const std::string& path, const std::string& color,
                       int x, int y, int width, int height, const std::string& mode,
                       std::string* out);

// "#" and six hexadecimal digits as red | green << 8 | blue << 16.
bool ParseColourText(const std::string& text, uint32_t* colour);

}  // namespace tools
