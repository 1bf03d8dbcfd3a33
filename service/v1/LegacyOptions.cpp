#include "v1/LegacyOptions.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "JzBase.h"
#include "core/util/CodePage.h"

namespace ver_1 {

namespace {

// One option value, as read or to be written: a word for booleans and
// integers, a text for strings.
struct OptionValue {
    SANE_Word word = 0;
    std::string text;
};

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

template <size_t N>
void ReadText(const TextValue (&table)[N], const std::string& text, int* field) {
    for (const auto& row : table)
        if (text == row.text) {
            *field = row.value;
            return;
        }
}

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
         if (v.text == "匹配原始尺寸") p->paperType = "Auto";
         if (v.text == "A3" || v.text == "A4") p->paperType = v.text;
     },
     [](const LegacyParams& p, OptionValue* v) {
         v->text = p.paperType == "A3" || p.paperType == "A4" ? p.paperType : "匹配原始尺寸";
     }},
};

const TitleRule* FindRule(const char* title) {
    if (!title) return nullptr;
    for (const auto& rule : kRules)
        if (std::strcmp(rule.title, title) == 0) return &rule;
    return nullptr;
}

int OptionCount(const SaneDevice& dev) {
    SANE_Int count = 0;
    if (dev.api->ControlOption(dev.handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) !=
        SANE_STATUS_GOOD)
        return 0;
    return count;
}

bool ReadValue(const SaneDevice& dev, int option, const SANE_Option_Descriptor* d,
               OptionValue* value) {
    switch (d->type) {
        case SANE_TYPE_BOOL:
            dev.api->ControlOption(dev.handle, option, SANE_ACTION_GET_VALUE, &value->word,
                                   nullptr);
            JzBase_WriteInfo(8, "\t\tvalueType=BOOL, value=%s", value->word ? "TRUE" : "FALSE");
            return true;
        case SANE_TYPE_INT:
            dev.api->ControlOption(dev.handle, option, SANE_ACTION_GET_VALUE, &value->word,
                                   nullptr);
            JzBase_WriteInfo(8, "\t\tvalueType=INT, value=%d", value->word);
            return true;
        case SANE_TYPE_STRING: {
            std::vector<char> buf(static_cast<size_t>(std::max<SANE_Int>(d->size, 256)) + 1, '\0');
            dev.api->ControlOption(dev.handle, option, SANE_ACTION_GET_VALUE, buf.data(), nullptr);
            value->text = buf.data();
            JzBase_WriteInfo(8, "\t\tvalueType=STRING, value=%s",
                             Utf8ToSystem(value->text).c_str());
            return true;
        }
        case SANE_TYPE_FIXED:
            JzBase_WriteInfo(8, "\t\tvalueType=FIXED");
            return false;
        case SANE_TYPE_BUTTON:
            JzBase_WriteInfo(8, "\t\tvalueType=BUTTON");
            return false;
        default:
            JzBase_WriteInfo(8, "\t\tvalueType=GROUP");
            return false;
    }
}

}  // namespace

void ReadParamsFromDevice(const SaneDevice& dev, LegacyParams* params) {
    const int count = OptionCount(dev);
    for (int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor* d = dev.api->GetOptionDescriptor(dev.handle, i);
        if (!d) continue;
        JzBase_WriteInfo(8, "title=%s", Utf8ToSystem(d->title ? d->title : "").c_str());
        OptionValue value;
        if (!ReadValue(dev, i, d, &value)) continue;
        if (const TitleRule* rule = FindRule(d->title)) rule->read(value, params);
    }
}

void WriteParamsToDevice(const SaneDevice& dev, const LegacyParams& params) {
    const int count = OptionCount(dev);
    for (int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor* d = dev.api->GetOptionDescriptor(dev.handle, i);
        const TitleRule* rule = d ? FindRule(d->title) : nullptr;
        if (!rule) continue;
        OptionValue value;
        rule->write(params, &value);
        if (d->type == SANE_TYPE_STRING) {
            std::vector<char> buf(std::max(static_cast<size_t>(std::max<SANE_Int>(d->size, 0)),
                                           value.text.size() + 1),
                                  '\0');
            std::memcpy(buf.data(), value.text.data(), value.text.size());
            dev.api->ControlOption(dev.handle, i, SANE_ACTION_SET_VALUE, buf.data(), nullptr);
        } else {
            dev.api->ControlOption(dev.handle, i, SANE_ACTION_SET_VALUE, &value.word, nullptr);
        }
    }
}

}  // namespace ver_1
