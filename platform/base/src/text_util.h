// Small text helpers shared by the base library's sources.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace jzbase {

std::string Trim(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);
// Copies text with its terminator into buf; -1 (and an empty buf) when it does not fit.
int CopyOut(std::string_view text, char* buf, size_t size);

}  // namespace jzbase
