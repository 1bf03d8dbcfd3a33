// Small text helpers shared by the base library's sources.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "jzutil/Text.h"

namespace jzbase {

using jzutil::EqualsNoCase;
using jzutil::Trim;
// Copies text with its terminator into buf; -1 (and an empty buf) when it does not fit.
int CopyOut(std::string_view text, char* buf, size_t size);

}  // namespace jzbase
