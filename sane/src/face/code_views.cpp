// The code views of titled options (extra ids): a driver text read as a code,
// a flag or an angle, and written back as the matching text.
#include <scanner.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "device_options.h"
#include "status_map.h"

namespace jzsane::face {
namespace {

// One entry of a view's code list: the code the host sees and the driver text it stands for.
struct code_text {
    int32_t code;
    const char* text;
};

// Enumeration reports each table's entries in array order, so this order is what the host lists.
constexpr code_text kMultistream[] = {
    {-1, "无"}, {0, "彩色+灰度+黑白"}, {1, "彩色+灰度"}, {2, "彩色+黑白"}, {3, "灰度+黑白"}};
constexpr code_text kGreyMode[] = {{0, "黑白"}, {1, "256级灰度"}};
constexpr code_text kColourMode[] = {
    {0, "黑白"}, {1, "256级灰度"}, {2, "24位彩色"}, {2572, "颜色自动识别"}};
constexpr code_text kSharpen[] = {
    {0, "无"}, {1, "锐化"}, {2, "进一步锐化"}, {3, "模糊"}, {4, "进一步模糊"}};
// Listed in enumeration order, not code order.
constexpr code_text kPaper[] = {{3, "Letter"},
                                {4, "LEGAL"},
                                {11, "A3"},
                                {1, "A4"},
                                {5, "A5"},
                                {13, "A6"},
                                {6, "B4"},
                                {29, "B5"},
                                {7, "B6"},
                                {52, "匹配原始尺寸"},
                                {54, "最大扫描尺寸"},
                                {154, "最大扫描尺寸自动裁切"},
                                {103, "Double Letter"},
                                {111, "三联试卷"}};
constexpr code_text kDropout[] = {{0, "不除色"}, {1, "除红色"}, {2, "除绿色"}, {3, "除蓝色"}};
constexpr code_text kEnhance[] = {{0, "不除色"}, {1, "红色增强"}, {2, "绿色增强"}, {3, "蓝色增强"}};

// Each pair holds the portrait text at [0] and the landscape text at [1]. The landscape view moves
// within a pair only.
constexpr const char* kPaperPairs[][2] = {
    {"A4", "A4横向"}, {"16开", "16开横向"}, {"A5", "A5横向"},         {"A6", "A6横向"},
    {"B5", "B5横向"}, {"B6", "B6横向"},     {"Letter", "Letter横向"},
};

constexpr int32_t kNoCode = -1;

// How one view maps between codes and driver texts, with its fallbacks both ways.
struct code_table {
    std::span<const code_text> entries;
    int32_t unknown_text;      // the code of a text not in the table
    const char* unknown_code;  // the text set for a code not in the table, or null
    bool only_current;         // enumeration reports the current code alone
};

struct flag_texts {
    const char* on;
    const char* off;  // null: the option's default text
};

struct angle_text {
    float angle;
    const char* text;
};

constexpr angle_text kAngles[] = {{0, "0°"}, {90, "90°"}, {180, "180°"}, {270, "-90°"}};
constexpr const char* kAutoAngle = "自动文本方向识别";
constexpr float kOtherAngle = 123.456f;

// For example, an unlisted text reads as sharpen code 0. For colour mode it reads as 2572, and an
// unlisted colour-mode code writes that entry's text. The grey-mode table turns any unlisted code
// into a fixed colour text, so setting it never fails for a bad code.
std::optional<code_table> table_of(extra_slot view) {
    switch (view) {
        case multistream_type_code:
            return code_table{kMultistream, kNoCode, nullptr, false};
        case grey_mode_code:
            return code_table{kGreyMode, kNoCode, "24位彩色", true};
        case colour_mode_code:
            return code_table{kColourMode, 2572, "颜色自动识别", false};
        case sharpen_code:
            return code_table{kSharpen, 0, nullptr, false};
        case paper_code:
            return code_table{kPaper, kNoCode, nullptr, false};
        case dropout_code:
            return code_table{kDropout, kNoCode, nullptr, false};
        case colour_enhance_code:
            return code_table{kEnhance, kNoCode, nullptr, false};
        default:
            return std::nullopt;
    }
}

// The texts a boolean view writes for on and off; an on/off reading compares the current text with
// on only.
std::optional<flag_texts> flags_of(extra_slot view) {
    switch (view) {
        case paper_match_source:
            return flag_texts{"匹配原始尺寸", "A4"};
        case paper_max_auto_crop:
            return flag_texts{"最大扫描尺寸自动裁切", "最大扫描尺寸"};
        case duplex:
            return flag_texts{"双面", "单面"};
        case background_fill_convex:
            return flag_texts{"凸多边形", "凹多边形"};
        case skip_blank_general:
            return flag_texts{"跳过空白页（通用）", nullptr};
        case skip_blank_invoice:
            return flag_texts{"跳过空白页（发票纸）", nullptr};
        case folded_sheet:
            return flag_texts{"对折", nullptr};
        default:
            return std::nullopt;
    }
}

// The titled driver option each view reads and writes. Every view not listed here, the dropout and
// colour-enhance codes among them, uses grey_dropout.
titled_slot bound_title(extra_slot view) {
    switch (view) {
        case multistream_type_code:
            return multistream_type;
        case grey_mode_code:
        case colour_mode_code:
            return colour_mode;
        case sharpen_code:
            return sharpen;
        case paper_code:
        case paper_landscape:
        case paper_match_source:
        case paper_max_auto_crop:
            return paper_size;
        case orientation_angle:
            return orientation;
        case duplex:
        case skip_blank_general:
        case skip_blank_invoice:
        case folded_sheet:
            return pages;
        case background_fill_convex:
            return background_fill;
        default:
            return grey_dropout;
    }
}

int32_t code_of(const code_table& table, const std::string& text) {
    for (const code_text& entry : table.entries) {
        // The first entry with an equal text wins.
        if (text == entry.text) return entry.code;
    }
    return table.unknown_text;
}

const char* text_of(const code_table& table, int32_t code) {
    for (const code_text& entry : table.entries) {
        if (entry.code == code) return entry.text;
    }
    // May be null, which set_code_view rejects as an invalid parameter.
    return table.unknown_code;
}

// Where a paper sits among the portrait/landscape pairs: {pair, landscape}.
std::optional<std::pair<size_t, bool>> paper_pair(const std::string& text) {
    // Pairs are searched in order, portrait before landscape within each, and the first match
    // wins.
    for (size_t i = 0; i < std::size(kPaperPairs); ++i) {
        if (text == kPaperPairs[i][0]) return std::pair{i, false};
        if (text == kPaperPairs[i][1]) return std::pair{i, true};
    }
    return std::nullopt;
}

float angle_of(const std::string& text) {
    for (const angle_text& entry : kAngles) {
        if (text == entry.text) return entry.angle;
    }
    // Any unlisted text, such as the automatic-direction text, reads as this fixed angle.
    return kOtherAngle;
}

// The angle is first normalised into [0, 360), so -90 becomes 270. Each direction accepts an open
// band of ±30 degrees, e.g. 100 gives the 90 text. Angles between the bands, such as 45 or 60
// exactly, select automatic direction detection.
const char* text_for_angle(float angle) {
    while (angle < 0) angle += 360;
    while (angle >= 360) angle -= 360;
    if (angle > 60 && angle < 120) return "90°";
    if (angle > 150 && angle < 210) return "180°";
    if (angle > 240 && angle < 300) return "-90°";
    if (angle > 330 || angle < 30) return "0°";
    return kAutoAngle;
}

std::string default_text(const option_access& options, int option) {
    // The default bytes are read as a NUL-terminated text. No default gives an empty string, which
    // callers treat as having none.
    const std::optional<value_bytes> def = options.default_value(option);
    return def ? std::string(reinterpret_cast<const char*>(def->data())) : std::string();
}

template <typename T>
value_bytes bytes_of(T value) {
    // The value's raw bytes in host byte order.
    value_bytes out(sizeof value);
    std::memcpy(out.data(), &value, sizeof value);
    return out;
}

std::optional<value_bytes> bytes_if(bool present, value_bytes bytes) {
    return present ? std::optional<value_bytes>(std::move(bytes)) : std::nullopt;
}

}  // namespace

bool enumerate_code_view(extra_slot view, const option_access& options,
                         const option_binding& binding, value_reporter& reporter) {
    // -1 in the binding means the driver has no such option, and nothing is reported.
    const int option = binding.titled[bound_title(view)];
    if (option == -1) return false;
    const std::string text = options.current_text(option);
    const std::string def = default_text(options, option);
    const bool has_default = !def.empty();

    if (const std::optional<code_table> table = table_of(view)) {
        const int32_t current = code_of(*table, text);
        const int32_t def_code = code_of(*table, def);
        // Only-current tables report a single value. With an unlisted text that value is the
        // table's unknown_text code, e.g. -1 for grey mode.
        if (table->only_current) {
            reporter.report(&current,
                            JZSANE_VALUE_CURRENT |
                                (has_default && def_code == current ? JZSANE_VALUE_DEFAULT : 0));
            return true;
        }
        for (const code_text& entry : table->entries) {
            const int flags = (entry.code == current ? JZSANE_VALUE_CURRENT : 0) |
                              (has_default && entry.code == def_code ? JZSANE_VALUE_DEFAULT : 0);
            // A false return from the reporter stops the listing early, and the call still counts
            // as answered.
            if (!reporter.report(&entry.code, flags)) break;
        }
        return true;
    }
    if (view == orientation_angle) {
        reporter.report_unconstrained(bytes_of(angle_of(text)),
                                      bytes_if(has_default, bytes_of(angle_of(def))));
        return true;
    }
    if (view == paper_landscape) {
        const auto pair = paper_pair(text);
        // A current paper outside every pair has no landscape flag, so the view is not offered.
        if (!pair) return false;
        const auto def_pair = paper_pair(def);
        reporter.report_unconstrained(
            bytes_of<uint8_t>(pair->second),
            bytes_if(def_pair.has_value(), bytes_of<uint8_t>(def_pair && def_pair->second)));
        return true;
    }
    // Every view left over is read as a flag: on exactly when the current text equals its on text.
    const flag_texts flag = *flags_of(view);
    reporter.report_unconstrained(bytes_of<uint8_t>(text == flag.on),
                                  bytes_if(has_default, bytes_of<uint8_t>(def == flag.on)));
    return true;
}

int set_code_view(extra_slot view, const option_access& options, const option_binding& binding,
                  void* value) {
    const int option = binding.titled[bound_title(view)];
    if (option == -1) return JZ_SCANNER_ERR_DEVICE_NOT_SUPPORT;
    const auto result = [](int status) { return driver_code_from_status(status); };

    if (const std::optional<code_table> table = table_of(view)) {
        int32_t code = 0;
        // The host's value is read as a 4-byte code with memcpy, so it needs no particular
        // alignment.
        std::memcpy(&code, value, sizeof code);
        // Multistream code -1 only switches the separate multistream output off and leaves the
        // type text. A listed code switches it on and then writes the text. An unlisted code is
        // rejected before the switch is touched.
        if (view == multistream_type_code) {
            const int on = binding.titled[multistream_output];
            if (code == kNoCode) return result(options.set_word(on, SANE_FALSE));
            if (!text_of(*table, code)) return JZ_SCANNER_ERR_INVALID_PARAMETER;
            options.set_word(on, SANE_TRUE);
        }
        const char* text = text_of(*table, code);
        // For sharpen, an unlisted code finds no text and is rejected. For grey mode the fallback
        // text is written instead.
        if (!text) return JZ_SCANNER_ERR_INVALID_PARAMETER;
        return result(options.set_text(option, text));
    }
    if (view == orientation_angle) {
        float angle = 0;
        std::memcpy(&angle, value, sizeof angle);
        // For example, 100.0 becomes the 90 text, and 45.0 selects automatic detection.
        return result(options.set_text(option, text_for_angle(angle)));
    }
    // Boolean views take a single byte, and any nonzero byte means on.
    const bool on = *static_cast<const uint8_t*>(value) != 0;
    if (view == paper_landscape) {
        const auto pair = paper_pair(options.current_text(option));
        if (!pair) return JZ_SCANNER_ERR_DEVICE_NOT_SUPPORT;
        // Already in the requested orientation, so nothing is written to the driver.
        if (pair->second == on) return JZ_SCANNER_OK;
        // For example, the A5 portrait text with on writes the landscape partner in the same pair.
        return result(options.set_text(option, kPaperPairs[pair->first][on ? 1 : 0]));
    }
    const flag_texts flag = *flags_of(view);
    if (on) return result(options.set_text(option, flag.on));
    // Off writes the view's off text, or the option's default text when there is no off text.
    return result(options.set_text(option, flag.off ? flag.off : default_text(options, option)));
}

}  // namespace jzsane::face
