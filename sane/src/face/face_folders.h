// Where the object face keeps its files. Settings files live in the
// configuration folder's "jzsane/" subfolder, per user; pages live in a
// subfolder of the temporary folder that belongs to this process alone, since
// the library's own folder is read-only and shared once installed.
#pragma once

#include <string>
#include <string_view>

namespace jzsane::face {

// Both end with '/', are created when missing, and are empty when they cannot
// be made (or, for the page folder, when someone else owns the name).
std::string settings_folder();
std::string image_folder();
// Removes the page folder when nothing is left in it (kept pages stay).
void remove_empty_image_folder();

// A text made into one safe file name: no separators, no NUL or control
// characters, never empty, "." or "..".
std::string path_component(std::string_view text);

}  // namespace jzsane::face
