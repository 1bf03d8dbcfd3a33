/*
 * Maps the driver's own texts to the standard SANE texts for the mode and source options, using
 * one table that is searched in both directions. The table is keyed by option name plus text.
 * use_standard_values rewrites a descriptor's list in place. Both lookups return the given text
 * when nothing matches.
 */
#include "standard_values.h"

#include <sane/saneopts.h>

#include <algorithm>
#include <cstring>

namespace jzsane {
namespace {

struct value_pair {
    const char* option;
    const char* driver;
    const char* standard;
};

constexpr value_pair kPairs[] = {
    {SANE_NAME_SCAN_MODE, "24位彩色", SANE_VALUE_SCAN_MODE_COLOR},
    {SANE_NAME_SCAN_MODE, "256级灰度", SANE_VALUE_SCAN_MODE_GRAY},
    {SANE_NAME_SCAN_MODE, "黑白", SANE_VALUE_SCAN_MODE_LINEART},
    {SANE_NAME_SCAN_SOURCE, "平板", "Flatbed"},
    {SANE_NAME_SCAN_SOURCE, "单面", "ADF"},
    {SANE_NAME_SCAN_SOURCE, "双面", "ADF Duplex"},
};

}  // namespace

void use_standard_values(DescriptorFields& fields) {
    for (std::string& entry : fields.strings) {
        entry = standard_text(fields.name.c_str(), entry);
        // The size becomes at least the longest list text plus its terminating NUL and never
        // shrinks, so any listed value still fits.
        fields.size = std::max(fields.size, static_cast<SANE_Int>(entry.size() + 1));
    }
}

std::string standard_text(const char* option_name, const std::string& driver_text) {
    for (const value_pair& p : kPairs) {
        if (std::strcmp(option_name, p.option) == 0 && driver_text == p.driver) return p.standard;
    }
    return driver_text;
}

std::string driver_text(const char* option_name, const std::string& text) {
    for (const value_pair& p : kPairs) {
        if (std::strcmp(option_name, p.option) == 0 && text == p.standard) return p.driver;
    }
    return text;
}

}  // namespace jzsane
