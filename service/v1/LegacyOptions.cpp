/*
 * Maps the legacy settings record to and from the open device's options through one table of title
 * rules. Each rule pairs a title with a read function, which turns a device value into record
 * fields, and a write function, which builds the device value from the record. Reading walks the
 * device's options and applies the rule of every known title. Writing builds one change per known
 * option and applies them all in one call, in the device's option order.
 */
#include "v1/LegacyOptions.h"

#include <string>
#include <vector>

#include "JzBase.h"
#include "core/util/CodePage.h"
#include "device/DeviceParams.h"

namespace ver_1 {

namespace {

// One option value, as read or to be written: a word for booleans and
// integers, a text for strings.
struct OptionValue {
    // Booleans and integers both travel in the word; the text stays empty for them.
    SANE_Word word = 0;
    std::string text;
};

// A title and its two directions: read updates record fields from an option value, write fills an
// option value from the record.
struct TitleRule {
    const char* title;
    void (*read)(const OptionValue& value, LegacyParams* p);
    void (*write)(const LegacyParams& p, OptionValue* value);
};

// Texts and the field values they stand for; the first text of a value is
// the one written.
struct TextValue {
    const char* text;
    int value;
};

// The first row whose text matches sets the field; a text found in no row leaves the field
// unchanged.
template <size_t N>
void ReadText(const TextValue (&table)[N], const std::string& text, int* field) {
    for (const auto& row : table)
        if (text == row.text) {
            *field = row.value;
            return;
        }
}

// Two texts read as colour mode 2; when writing, mode 2 is given the first of them.
const TextValue kColourModes[] = {
    {"24位彩色", 2}, {"颜色自动识别", 2}, {"256级灰度", 1}, {"黑白", 0}};
const TextValue kOrientations[] = {{"0°", 0}, {"90°", 90}, {"180°", 180}, {"-90°", 270}};

const TitleRule kRules[] = {
    {"图像拆分", [](const OptionValue& v, LegacyParams* p) { p->splitImage = v.word ? 1 : 0; },
     [](const LegacyParams& p, OptionValue* v) { v->word = p.splitImage != 0; }},
    {"黑白图像噪点优化",
     [](const OptionValue& v, LegacyParams* p) { p->noiseDetachEnable = v.word != 0; },
     [](const LegacyParams& p, OptionValue* v) { v->word = p.noiseDetachEnable; }},
    {"跳过空白页灵敏度",
     [](const OptionValue& v, LegacyParams* p) { p->discardBlankThre = v.word; },
     [](const LegacyParams& p, OptionValue* v) { v->word = p.discardBlankThre; }},
    {"分辨率", [](const OptionValue& v, LegacyParams* p) { p->resolution = v.word; },
     [](const LegacyParams& p, OptionValue* v) { v->word = p.resolution; }},
    {"扫描数量", [](const OptionValue&, LegacyParams*) {},
     [](const LegacyParams&, OptionValue* v) { v->word = 1; }},
    {"扫描张数",
     [](const OptionValue& v, LegacyParams* p) {
         if (v.text == "连续扫描") p->autofeeder = true;
         if (v.text == "扫描指定张数") p->autofeeder = false;
     },
     [](const LegacyParams& p, OptionValue* v) {
         v->text = p.autofeeder ? "连续扫描" : "扫描指定张数";
     }},
    {"颜色模式",
     [](const OptionValue& v, LegacyParams* p) { ReadText(kColourModes, v.text, &p->pixel); },
     [](const LegacyParams& p, OptionValue* v) {
         // Any pixel value other than 1 or 0 is written as the first colour text.
         v->text = p.pixel == 1 ? "256级灰度" : p.pixel == 0 ? "黑白" : "24位彩色";
     }},
    {"扫描页面",
     [](const OptionValue& v, LegacyParams* p) {
         if (v.text == "双面") p->white = p->single = false;
         if (v.text == "单面") p->white = false, p->single = true;
         if (v.text == "跳过空白页（通用）" || v.text == "跳过空白页（发票纸）")
             p->white = true, p->single = false;
     },
     [](const LegacyParams& p, OptionValue* v) {
         // single is tested first, so a record with both single and white set writes the same text
         // that reads back as single true.
         v->text = p.single ? "单面" : p.white ? "跳过空白页（通用）" : "双面";
     }},
    {"文稿方向",
     [](const OptionValue& v, LegacyParams* p) { ReadText(kOrientations, v.text, &p->orentation); },
     [](const LegacyParams& p, OptionValue* v) {
         v->text = p.orentation == 90    ? "90°"
                   : p.orentation == 180 ? "180°"
                   : p.orentation == 270 ? "-90°"
                                         : "0°";
     }},
    {"纸张尺寸",
     [](const OptionValue& v, LegacyParams* p) {
         // Only "A3" and "A4" are kept as they are; a text that is neither these nor the auto text
         // leaves paperType unchanged.
         if (v.text == "匹配原始尺寸") p->paperType = "Auto";
         if (v.text == "A3" || v.text == "A4") p->paperType = v.text;
     },
     [](const LegacyParams& p, OptionValue* v) {
         v->text = p.paperType == "A3" || p.paperType == "A4" ? p.paperType : "匹配原始尺寸";
     }},
};

// Linear search giving the first rule with exactly this title, or null.
const TitleRule* FindRule(const std::string& title) {
    for (const auto& rule : kRules)
        if (title == rule.title) return &rule;
    return nullptr;
}

OptionValue ValueOf(const DeviceParam& p) {
    OptionValue value;
    switch (p.value_type) {
        case kParamBool:
            value.word = p.bool_value;
            JzBase_WriteInfo(8, "\t\tvalueType=BOOL, value=%s", p.bool_value ? "TRUE" : "FALSE");
            break;
        case kParamInt:
            value.word = p.int_value;
            JzBase_WriteInfo(8, "\t\tvalueType=INT, value=%d", p.int_value);
            break;
        case kParamString:
            value.text = p.string_value;
            JzBase_WriteInfo(8, "\t\tvalueType=STRING, value=%s",
                             Utf8ToSystem(p.string_value).c_str());
            break;
        // Fixed and other types give a zero word and an empty text, so their rules read zero.
        default:
            JzBase_WriteInfo(8, "\t\tvalueType=FIXED");
            break;
    }
    return value;
}

std::vector<DeviceParam> DeviceOptions(const SaneDevice& dev) {
    std::vector<DeviceParamGroup> groups;
    ReadDeviceParams(dev, &groups);
    std::vector<DeviceParam> options;
    for (auto& group : groups)
        for (auto& p : group.params) options.push_back(std::move(p));
    return options;
}

}  // namespace

void ReadParamsFromDevice(const SaneDevice& dev, LegacyParams* params) {
    for (const auto& option : DeviceOptions(dev)) {
        JzBase_WriteInfo(8, "title=%s", Utf8ToSystem(option.name).c_str());
        const OptionValue value = ValueOf(option);
        if (const TitleRule* rule = FindRule(option.name)) rule->read(value, params);
    }
}

// In the device's option order, so a setting that another one enables comes after it.
void WriteParamsToDevice(const SaneDevice& dev, const LegacyParams& params) {
    std::vector<DeviceParam> changes;
    for (const auto& option : DeviceOptions(dev)) {
        const TitleRule* rule = FindRule(option.name);
        if (!rule) continue;
        OptionValue value;
        rule->write(params, &value);
        DeviceParam change;
        change.name = option.name;
        // The word fills both the bool and the int field beside the text; each rule sets only one
        // of word or text.
        change.bool_value = value.word != 0;
        change.int_value = value.word;
        change.string_value = value.text;
        changes.push_back(std::move(change));
    }
    // No device call is made when no known title was found.
    if (!changes.empty()) ApplyDeviceParams(dev, changes);
}

}  // namespace ver_1
