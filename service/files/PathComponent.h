// Text that becomes part of a path: the one place that decides whether a
// name can stand as a single file or folder name.
#pragma once

#include <string>
#include <string_view>

// True for a name that is exactly one path component: not empty, not "." or
// "..", no '/', '\' or NUL, at most 255 bytes.
bool IsSinglePathComponent(std::string_view name);

// Any non-empty text made a single path component without losing what tells
// two texts apart: '%', '/', '\', control bytes and bytes above 0x7e become
// %XX, and a name of only dots has its dots escaped. Two different texts never
// give the same component. Empty when the text is empty or the result would
// be longer than one component may be.
std::string SafePathComponent(std::string_view text);
