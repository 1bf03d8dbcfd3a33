/*
 * Builds the option list once, on the first call to OptionCatalog, from small factory helpers:
 * Group sets name, title and type, and every other kind starts from Group and adds its
 * description, size, range, list or default. Advanced, AnyOf and AllOf wrap a finished definition
 * to mark it advanced or to attach conditions on other options, named by name rather than number.
 * Entries keep the order written, with each group entry heading the options after it, so moving or
 * inserting an entry changes the numbering of every option after it.
 */
#include "option_catalog.h"

#include "paper_sizes.h"

namespace vscanner {
namespace {

// Every string option reserves 64 bytes for its value, however short its list texts are.
constexpr int kStringSize = 64;

OptionDef Group(const char* name, const char* title) {
    OptionDef def;
    def.name = name;
    def.title = title;
    def.type = OptionType::Group;
    return def;
}

// A button gets no size, range or default, since it carries no value.
OptionDef Button(const char* name, const char* title, const char* desc) {
    OptionDef def = Group(name, title);
    def.desc = desc;
    def.type = OptionType::Button;
    return def;
}

OptionDef Bool(const char* name, const char* title, const char* desc, bool value) {
    OptionDef def = Group(name, title);
    def.desc = desc;
    def.type = OptionType::Bool;
    // Bool and Int values each take one 4-byte word.
    def.size = 4;
    def.default_value = value;
    return def;
}

OptionDef Int(const char* name, const char* title, const char* desc, int min, int max, int value) {
    OptionDef def = Group(name, title);
    def.desc = desc;
    def.type = OptionType::Int;
    def.size = 4;
    def.has_range = true;
    def.min = min;
    def.max = max;
    def.default_value = value;
    return def;
}

OptionDef Float(const char* name, const char* title, const char* desc, double min, double max,
                double value) {
    // Starts from Int to get has_range set, then overrides type and bounds; the zeros passed to
    // Int are discarded.
    OptionDef def = Int(name, title, desc, 0, 0, 0);
    def.type = OptionType::Float;
    def.size = 4;  // SANE carries it as one FIXED word; the exchange itself is a double
    def.min = min;
    def.max = max;
    def.default_value = value;
    return def;
}

OptionDef String(const char* name, const char* title, const char* desc,
                 std::vector<std::string> list, const char* value) {
    OptionDef def = Group(name, title);
    def.desc = desc;
    def.type = OptionType::String;
    def.size = kStringSize;
    def.list = std::move(list);
    // Wrapped explicitly so the variant holds std::string; a bare const char* could select the
    // bool alternative instead.
    def.default_value = std::string(value);
    return def;
}

OptionDef Advanced(OptionDef def) {
    def.advanced = true;
    return def;
}

// With depend_any true one satisfied condition enables the option; AllOf needs every condition to
// hold.
OptionDef AnyOf(OptionDef def, std::vector<OptionCondition> conditions) {
    def.depend_any = true;
    def.depends = std::move(conditions);
    return def;
}

OptionDef AllOf(OptionDef def, std::vector<OptionCondition> conditions) {
    def.depend_any = false;
    def.depends = std::move(conditions);
    return def;
}

std::vector<OptionDef> Build() {
    using namespace opt;
    // Conditions are an operator followed by the compared text, so this one holds when the mode
    // equals the black-and-white text.
    const std::string bw = std::string("==") + text::kBlackWhite;
    // The four area edges apply only with custom-area true and default to 0–210 × 0–297 mm; blank
    // sensitivity shows for either skip-blank source; noise size needs black-and-white mode and
    // noise reduction both on, while the threshold needs only black-and-white mode; scan count
    // applies only in counted feed mode. Paper defaults to the match-source text.
    return {
        Group("group-basic", "基本设置"),
        Button(kRestore, "恢复默认设置", "将所有设置恢复为出厂默认值"),
        String(kMode, "颜色模式", "扫描图像的颜色模式",
               {text::kColor, text::kGray, text::kBlackWhite, text::kAutoColor}, text::kColor),
        String(kPaper, "纸张尺寸", "输出图像的纸张尺寸", PaperMenu(), text::kMatchSource),
        Bool(kCustomArea, "自定义扫描区域", "只扫描纸张上的指定区域", false),
        AllOf(Float(kLeft, "扫描区域左侧（mm）", "扫描区域左边界", 0, kMaxWidthMm, 0),
              {{kCustomArea, "==true"}}),
        AllOf(Float(kRight, "扫描区域右侧（mm）", "扫描区域右边界", 0, kMaxWidthMm, 210),
              {{kCustomArea, "==true"}}),
        AllOf(Float(kTop, "扫描区域上侧（mm）", "扫描区域上边界", 0, kMaxHeightMm, 0),
              {{kCustomArea, "==true"}}),
        AllOf(Float(kBottom, "扫描区域下侧（mm）", "扫描区域下边界", 0, kMaxHeightMm, 297),
              {{kCustomArea, "==true"}}),
        String(kSource, "扫描页面", "单面、双面或跳过空白页",
               {text::kSimplex, text::kDuplex, text::kSkipBlank, text::kSkipBlankInvoice,
                text::kFolded},
               text::kDuplex),
        AnyOf(
            Int(kBlankSensitivity, "跳过空白页灵敏度", "数值越大，越容易判定为空白页", 1, 100, 50),
            {{kSource, std::string("==") + text::kSkipBlank},
             {kSource, std::string("==") + text::kSkipBlankInvoice}}),
        Int(kResolution, "分辨率", "扫描分辨率（DPI），以 10 为步长", 100, 600, 200),

        Group("group-brightness", "亮度"),
        Bool(kToneCurve, "启用色调曲线", "按自定义色调曲线调整图像", false),
        Int(kBrightness, "亮度值", "图像亮度", 1, 255, 128),
        Int(kContrast, "对比度", "图像对比度", 1, 7, 4),
        Advanced(Float(kGamma, "伽马值", "图像伽马校正", 0.1, 5.0, 1.0)),

        Group("group-image", "图像处理"),
        Bool(kSplit, "图像拆分", "将每幅图像从中间拆分为左右两幅", false),
        Bool(kDeskew, "自动纠偏", "自动校正歪斜的图像", false),
        AnyOf(Bool(kNoise, "黑白图像噪点优化", "去除黑白图像中的孤立噪点", false), {{kMode, bw}}),
        Advanced(AllOf(Int(kNoiseSize, "噪点优化尺寸", "被去除噪点的最大尺寸（像素）", 1, 50, 10),
                       {{kMode, bw}, {kNoise, "==true"}})),
        Advanced(AnyOf(Int(kThreshold, "黑白图像阈值", "亮度低于该值的像素为黑色", 1, 255, 128),
                       {{kMode, bw}})),

        Group("group-feed", "送纸方式设置"),
        String(kFeedMode, "扫描张数", "连续扫描直到送纸器为空，或只扫描指定张数",
               {text::kContinuous, text::kCounted}, text::kContinuous),
        AllOf(Int(kScanCount, "扫描数量", "指定扫描的纸张数量", 1, 500, 1),
              {{kFeedMode, std::string("==") + text::kCounted}}),
        String(kOrientation, "文稿方向", "将图像按顺时针方向旋转",
               {"0°", "90°", "180°", "-90°", text::kAutoDirection}, "0°"),
        Bool(kBackRotate, "背面旋转180°", "双面扫描时将背面图像旋转180°", false),
        Bool(kDoubleFeed, "超声波检测", "检测双张进纸并停止扫描", true),
    };
}

}  // namespace

// Built on the first call; a function-local static is initialised once even under concurrent first
// calls, and the reference stays valid for the process.
const std::vector<OptionDef>& OptionCatalog() {
    static const std::vector<OptionDef> catalog = Build();
    return catalog;
}

}  // namespace vscanner
