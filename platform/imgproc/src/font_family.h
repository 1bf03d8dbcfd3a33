// Typeface lookup for the watermark.
#pragma once

#include <string>

namespace jzimgproc {

struct FontChoice {
    std::string family;    // a Pango family list
    std::string language;  // empty, or the language fontconfig should favour
};

// The installed family of that name when there is one. Chinese typefaces of
// other systems ("宋体", "SimSun", "黑体", "Microsoft YaHei"...) and other
// non-Latin names that are not installed become the matching generic family
// with Simplified Chinese favoured, so a Chinese font is found.
FontChoice ChooseFont(const std::string& name);

}  // namespace jzimgproc
