// The std::string face of JzBase's text getters. The C functions fill
// caller buffers and fail when a text does not fit; these never cut a text
// short, so long folders and values survive a round trip unchanged.
#pragma once

#include <optional>
#include <string>

namespace jzbase {

// Folder paths ending with '/', chosen as the C getters describe.
std::string ConfigPath();
std::string DocumentsPath();
std::string TmpPath();
// The executable's file name, usable as one folder name.
std::string ProcessName();
// The value of key in section, or def when the file, section or key is missing.
std::string ProfileString(const std::string& file, const char* section, const char* key,
                          const std::string& def);
// Separators unified to '/' and repeated ones collapsed; a trailing one stays.
std::string StandardiseFileName(const std::string& path);
// A fresh UUID text (36 characters); nullopt when no randomness is available.
std::optional<std::string> Uuid();

}  // namespace jzbase
