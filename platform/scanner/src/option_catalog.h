// The settings the device presents, in the order and grouping a front end
// shows them. Option numbers are positions in this list plus one.
#pragma once

#include <string>
#include <variant>
#include <vector>

namespace vscanner {

enum class OptionType { Group, Button, Bool, Int, Float, String };

using OptionValue = std::variant<std::monostate, bool, int, double, std::string>;

// A dependency condition on another option, named so the catalogue stays
// independent of numbering: "<master number><test>" once numbered.
struct OptionCondition {
    std::string master;  // option name
    std::string test;    // "==text", "!=text", ">=n", ...
};

struct OptionDef {
    std::string name;
    std::string title;
    std::string desc;
    OptionType type = OptionType::Group;
    int size = 0;
    bool has_range = false;
    double min = 0;
    double max = 0;
    std::vector<std::string> list;  // allowed texts of a string option
    OptionValue default_value;
    bool advanced = false;
    bool depend_any = true;  // depend_or when true, else depend_and
    std::vector<OptionCondition> depends;
};

// Option names the driver's own logic refers to.
namespace opt {
inline constexpr const char* kRestore = "restore-default";
inline constexpr const char* kMode = "mode";
inline constexpr const char* kPaper = "paper";
inline constexpr const char* kCustomArea = "custom-area";
inline constexpr const char* kLeft = "tl-x";
inline constexpr const char* kTop = "tl-y";
inline constexpr const char* kRight = "br-x";
inline constexpr const char* kBottom = "br-y";
inline constexpr const char* kSource = "source";
inline constexpr const char* kBlankSensitivity = "blank-sensitivity";
inline constexpr const char* kResolution = "resolution";
inline constexpr const char* kToneCurve = "custom-gamma";
inline constexpr const char* kBrightness = "brightness";
inline constexpr const char* kContrast = "contrast";
inline constexpr const char* kGamma = "gamma";
inline constexpr const char* kSplit = "split";
inline constexpr const char* kDeskew = "deskew";
inline constexpr const char* kNoise = "noise-reduction";
inline constexpr const char* kNoiseSize = "noise-size";
inline constexpr const char* kThreshold = "threshold";
inline constexpr const char* kFeedMode = "feed-mode";
inline constexpr const char* kScanCount = "scan-count";
inline constexpr const char* kOrientation = "orientation";
inline constexpr const char* kBackRotate = "back-rotate-180";
inline constexpr const char* kDoubleFeed = "double-feed-detect";
}  // namespace opt

// Texts of the string options the driver acts on.
namespace text {
inline constexpr const char* kColor = "24位彩色";
inline constexpr const char* kGray = "256级灰度";
inline constexpr const char* kBlackWhite = "黑白";
inline constexpr const char* kAutoColor = "颜色自动识别";
inline constexpr const char* kSimplex = "单面";
inline constexpr const char* kDuplex = "双面";
inline constexpr const char* kSkipBlank = "跳过空白页（通用）";
inline constexpr const char* kSkipBlankInvoice = "跳过空白页（发票纸）";
inline constexpr const char* kFolded = "对折";
inline constexpr const char* kContinuous = "连续扫描";
inline constexpr const char* kCounted = "扫描指定张数";
inline constexpr const char* kMatchSource = "匹配原始尺寸";
inline constexpr const char* kMaxSize = "最大扫描尺寸";
inline constexpr const char* kMaxSizeCrop = "最大扫描尺寸自动裁切";
inline constexpr const char* kAutoDirection = "自动文本方向识别";
}  // namespace text

const std::vector<OptionDef>& OptionCatalog();

}  // namespace vscanner
