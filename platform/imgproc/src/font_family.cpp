/*
 * Picks the family and language used to draw a typeface name. A name that fontconfig really
 * resolves to is kept as it is. Otherwise a name in the Chinese sans list becomes "sans-serif",
 * and a name in the Chinese serif list or any name with a byte at or above 0x80 becomes "serif",
 * both with "zh-cn" favoured. Any other name is returned unchanged with no language.
 */
#include "font_family.h"

#include <fontconfig/fontconfig.h>
#include <strings.h>

#include <memory>

namespace jzimgproc {
namespace {

// Lets each fontconfig pattern be destroyed on every return path of Installed.
struct PatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

// Chinese typefaces without serifs; every other Chinese name is taken as a
// serif (Song, Fang Song, Kai) face.
constexpr const char* kChineseSans[] = {"黑体",     "SimHei",   "微软雅黑", "Microsoft YaHei",
                                        "等线",     "DengXian", "幼圆",     "YouYuan",
                                        "华文细黑", "STXihei"};
constexpr const char* kChineseSerif[] = {"宋体",     "SimSun", "新宋体", "NSimSun",  "仿宋",
                                         "FangSong", "楷体",   "KaiTi",  "华文宋体", "STSong"};

bool Installed(const std::string& name) {
    PatternPtr pattern(FcPatternCreate());
    if (!pattern || !FcPatternAddString(pattern.get(), FC_FAMILY,
                                        reinterpret_cast<const FcChar8*>(name.c_str())))
        return false;
    // Config and default substitutions are applied before matching, because fontconfig matches
    // only fully substituted patterns.
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    PatternPtr match(FcFontMatch(nullptr, pattern.get(), &result));
    if (!match) return false;
    FcChar8* family = nullptr;
    // FcFontMatch returns some font even for an unknown name, so a name counts as installed only
    // when one of the match's family names, walked by index until none is left, equals it ignoring
    // case.
    for (int i = 0; FcPatternGetString(match.get(), FC_FAMILY, i, &family) == FcResultMatch; ++i)
        if (strcasecmp(reinterpret_cast<const char*>(family), name.c_str()) == 0) return true;
    return false;
}

// strcasecmp folds only ASCII case, so "simhei" matches "SimHei", while Chinese names must match
// byte for byte.
bool InList(const std::string& name, const char* const* begin, const char* const* end) {
    for (auto it = begin; it != end; ++it)
        if (strcasecmp(*it, name.c_str()) == 0) return true;
    return false;
}

// Any byte at or above 0x80 is part of a UTF-8 multibyte character, so the name holds some
// non-ASCII letter.
bool NonLatin(const std::string& name) {
    for (unsigned char c : name)
        if (c >= 0x80) return true;
    return false;
}

}  // namespace

FontChoice ChooseFont(const std::string& name) {
    if (Installed(name)) return {name, ""};
    if (InList(name, std::begin(kChineseSans), std::end(kChineseSans)))
        return {"sans-serif", "zh-cn"};
    if (InList(name, std::begin(kChineseSerif), std::end(kChineseSerif)) || NonLatin(name))
        return {"serif", "zh-cn"};
    return {name, ""};
}

}  // namespace jzimgproc
