/*
 * Maps SANE's scan mode, resolution and source options to the host's titles and value texts and
 * back, by linear search of two constant tables keyed by SANE option name. HostText turns a SANE
 * value into the host's text. SaneText goes the other way by passing each value in the device's
 * string list through HostText, so several SANE texts that share one host text still come back as
 * one the device offers. Names and texts missing from the tables pass through unchanged.
 */
#include "well_known.h"

#include <sane/saneopts.h>

#include <cctype>
#include <cstring>

namespace sanebridge {
namespace {

struct Title {
    const char* sane_name;
    const char* title;
};

constexpr Title kTitles[] = {
    {SANE_NAME_SCAN_MODE, "颜色模式"},
    {SANE_NAME_SCAN_RESOLUTION, "分辨率"},
    {SANE_NAME_SCAN_SOURCE, "扫描页面"},
};

struct ValueText {
    const char* sane_name;
    const char* sane_text;
    const char* host_text;
};

// Several feeder spellings share one host text; only the descriptor's list decides which one goes
// back to SANE.
constexpr ValueText kTexts[] = {
    {SANE_NAME_SCAN_MODE, SANE_VALUE_SCAN_MODE_COLOR, "24位彩色"},
    {SANE_NAME_SCAN_MODE, SANE_VALUE_SCAN_MODE_GRAY, "256级灰度"},
    {SANE_NAME_SCAN_MODE, SANE_VALUE_SCAN_MODE_LINEART, "黑白"},
    {SANE_NAME_SCAN_SOURCE, "Flatbed", "平板"},
    {SANE_NAME_SCAN_SOURCE, "ADF", "单面"},
    {SANE_NAME_SCAN_SOURCE, "ADF Front", "单面"},
    {SANE_NAME_SCAN_SOURCE, "Automatic Document Feeder", "单面"},
    {SANE_NAME_SCAN_SOURCE, "ADF Duplex", "双面"},
    {SANE_NAME_SCAN_SOURCE, "Duplex", "双面"},
};

// A null on either side never matches, so a null option name finds no entry.
bool Named(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

}  // namespace

const char* WellKnownTitle(const char* sane_name) {
    for (const Title& entry : kTitles)
        if (Named(entry.sane_name, sane_name)) return entry.title;
    return nullptr;
}

std::string HostText(const char* sane_name, const std::string& sane_text) {
    for (const ValueText& entry : kTexts)
        if (Named(entry.sane_name, sane_name) && sane_text == entry.sane_text)
            return entry.host_text;
    // Unlisted values keep SANE's own text, e.g. a source of "Transparency" stays "Transparency".
    return sane_text;
}

std::string SaneText(const SANE_Option_Descriptor& d, const std::string& host_text) {
    // Back through the device's own list: two SANE texts may share a name
    // here, and only the one the device offers is meant.
    if (d.constraint_type == SANE_CONSTRAINT_STRING_LIST)
        for (const SANE_String_Const* s = d.constraint.string_list; *s; ++s)
            if (HostText(d.name, *s) == host_text) return *s;
    // Options without a string list, and host texts that no offered value maps to, go to SANE
    // unchanged.
    return host_text;
}

bool CarriedAsInt(const char* sane_name) { return Named(sane_name, SANE_NAME_SCAN_RESOLUTION); }

// A case-insensitive substring test: "ADF Duplex" and "Automatic Document Feeder" match, "Flatbed"
// does not.
bool IsFeederSource(const std::string& sane_text) {
    std::string lower;
    for (char c : sane_text)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("adf") != std::string::npos || lower.find("feeder") != std::string::npos;
}

}  // namespace sanebridge
