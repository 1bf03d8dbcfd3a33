// SANE's well-known options under the titles and value texts hosts rely on:
// the scan mode is 颜色模式 with the modes named as the service knows them,
// the resolution 分辨率 (always whole dots per inch), the source 扫描页面 with
// its flatbed and feeder sides named as the service knows them (a SANE value
// named "auto…" would also be read as "automatic" by front ends).
// Everything else keeps SANE's own title and texts.
#pragma once

#include <sane/sane.h>

#include <string>

namespace sanebridge {

// The host's title for a SANE option name, or null when it keeps its own.
const char* WellKnownTitle(const char* sane_name);

// Value texts of a string option, SANE's to the host's and back.
std::string HostText(const char* sane_name, const std::string& sane_text);
std::string SaneText(const SANE_Option_Descriptor& d, const std::string& host_text);

// Whether a fixed-point SANE option is carried as an integer.
bool CarriedAsInt(const char* sane_name);

// Whether the source value names a document feeder, so one start scans until it is empty.
bool IsFeederSource(const std::string& sane_text);

}  // namespace sanebridge
