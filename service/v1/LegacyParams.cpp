/*
 * Loads and saves the legacy settings record in config1.ini, one section per device name. Three
 * key tables, for integer, boolean and text fields, drive both directions; each key points at its
 * record field and carries the value used when the key is missing. The device name is
 * percent-escaped into a section name that the file syntax cannot misread.
 */
#include "v1/LegacyParams.h"

#include <string>
#include <vector>

#include "JzBase.h"
#include "core/util/ConfigFiles.h"
#include "jzutil/Text.h"

namespace ver_1 {

namespace {

// One table drives loading and saving, so the two never disagree on a key.
struct IntKey {
    // A pointer to the record member, so one loop can read or write every field of a kind.
    const char* key;
    int LegacyParams::*field;
    int missing;
};
struct BoolKey {
    const char* key;
    bool LegacyParams::*field;
    bool missing;
};
struct TextKey {
    const char* key;
    std::string LegacyParams::*field;
    const char* missing;
};

const IntKey kIntKeys[] = {
    {"pixel", &LegacyParams::pixel, 1},
    {"discardBlankThre", &LegacyParams::discardBlankThre, 5},
    {"resolution", &LegacyParams::resolution, 200},
    {"orentation", &LegacyParams::orentation, 0},
    {"splitImage", &LegacyParams::splitImage, 0},
    {"noiseDetach", &LegacyParams::noiseDetach, 15},
    {"uploadMode", &LegacyParams::uploadMode, 2},
    {"ftpPort", &LegacyParams::ftpPort, 21},
    {"ftpMode", &LegacyParams::ftpMode, 2},
};
const BoolKey kBoolKeys[] = {
    {"autofeeder", &LegacyParams::autofeeder, true},
    {"white", &LegacyParams::white, false},
    {"single", &LegacyParams::single, false},
    {"noiseDetachEnable", &LegacyParams::noiseDetachEnable, true},
};
const TextKey kTextKeys[] = {
    {"device", &LegacyParams::device, ""},
    {"format", &LegacyParams::format, "jpg"},
    {"paperType", &LegacyParams::paperType, "Auto"},
    {"httpUrl", &LegacyParams::httpUrl, ""},
    {"fileName", &LegacyParams::fileName, ""},
    {"httpMethod", &LegacyParams::httpMethod, ""},
    {"header", &LegacyParams::header, ""},
    {"param", &LegacyParams::param, ""},
    {"ftpUrl", &LegacyParams::ftpUrl, ""},
    {"ftpPath", &LegacyParams::ftpPath, ""},
    {"ftpUser", &LegacyParams::ftpUser, ""},
    {"ftpPassword", &LegacyParams::ftpPassword, ""},
};

// Escapes control and non-ASCII bytes, the percent sign itself, and the characters INI files use
// for sections, assignments and comments.
bool NeedsEscape(unsigned char c) {
    return c < 0x20 || c > 0x7e || c == '%' || c == '[' || c == ']' || c == '=' || c == ';' ||
           c == '#';
}

}  // namespace

// Every field returns to its default except device, which is kept.
void ResetParams(LegacyParams* params) {
    LegacyParams defaults;
    defaults.device = params->device;
    *params = defaults;
}

std::string ParamsSection(const std::string& device_name) {
    std::string section = jzutil::PercentEscape(device_name, NeedsEscape);
    // Blanks around a section name are not part of it when the file is read.
    if (!section.empty() && section.front() == ' ') section.replace(0, 1, "%20");
    // Example: " scan " becomes "%20scan%20".
    if (section.size() > 1 && section.back() == ' ') section.replace(section.size() - 1, 1, "%20");
    return section;
}

void LoadParams(LegacyParams* params, const std::string& device_name) {
    const std::string file = ConfigFilePath("config1.ini");
    const std::string section = ParamsSection(device_name);
    for (const auto& k : kIntKeys)
        JzBase_GetProfileInt(file.c_str(), section.c_str(), k.key, k.missing, &(params->*k.field));
    for (const auto& k : kBoolKeys) {
        // Booleans are stored as integers; the missing default is 1 or 0, and any nonzero value
        // reads as true.
        int value = k.missing ? 1 : 0;
        JzBase_GetProfileInt(file.c_str(), section.c_str(), k.key, value, &value);
        params->*k.field = value != 0;
    }
    std::vector<char> buf(256);
    for (const auto& k : kTextKeys) {
        // Cleared first, so a call that writes nothing leaves an empty text rather than the
        // previous key's text.
        buf[0] = '\0';
        JzBase_GetProfileString(file.c_str(), section.c_str(), k.key, k.missing, buf.data(),
                                buf.size());
        params->*k.field = buf.data();
    }
}

int SaveParams(const LegacyParams& params, const std::string& device_name) {
    char folder[256] = {};
    // The configuration folder must exist before the file is rewritten.
    if (JzBase_GetConfigPath(folder, sizeof folder) != 0 || JzBase_CreateDir(folder) != 0)
        return -1;
    std::vector<const char*> keys;
    std::vector<std::string> texts;
    // Keys go in table order: integers, then booleans, then texts.
    for (const auto& k : kIntKeys) {
        keys.push_back(k.key);
        texts.push_back(std::to_string(params.*k.field));
    }
    for (const auto& k : kBoolKeys) {
        keys.push_back(k.key);
        texts.push_back(params.*k.field ? "1" : "0");
    }
    for (const auto& k : kTextKeys) {
        keys.push_back(k.key);
        texts.push_back(params.*k.field);
    }
    // The pointers are taken only once texts is complete, since adding to it can move its strings
    // and their buffers.
    std::vector<const char*> values;
    for (const auto& text : texts) values.push_back(text.c_str());
    // One rewrite for the whole record: a reader never sees half of it.
    return JzBase_SetProfileSection(ConfigFilePath("config1.ini").c_str(),
                                    ParamsSection(device_name).c_str(), keys.data(), values.data(),
                                    keys.size());
}

}  // namespace ver_1
