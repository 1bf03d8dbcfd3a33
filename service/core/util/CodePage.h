// The one pair of text conversions at the command boundary: UTF-8 on the wire,
// the system code page for paths and error texts. On a UTF-8 (or plain C)
// locale both are the identity; on a legacy locale iconv converts.
#pragma once

#include <string>
#include <string_view>

std::string Utf8ToSystem(std::string_view text);
std::string SystemToUtf8(std::string_view text);
