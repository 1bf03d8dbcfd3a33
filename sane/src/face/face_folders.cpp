/*
 * Builds the per-user settings folder and the per-process page folder from the base library's
 * configuration and temporary paths, and turns any text into a single file-name component.
 */
#include "face_folders.h"

#include <JzBase.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace jzsane::face {
namespace {

using folder_getter = int (*)(char*, size_t);

std::string base_folder(folder_getter get) {
    char path[PATH_MAX];
    // When the getter fails the result is empty, and every caller treats that as having no folder.
    return get(path, sizeof path) == 0 ? std::string(path) : std::string();
}

}  // namespace

std::string settings_folder() {
    const std::string config = base_folder(JzBase_GetConfigPath);
    if (config.empty()) return {};
    const std::string folder = config + "jzsane/";
    return JzBase_CreateDir(folder.c_str()) == 0 ? folder : std::string();
}

namespace {

std::string image_folder_path() {
    const std::string tmp = base_folder(JzBase_GetTmpPath);
    if (tmp.empty()) return {};
    char name[64];
    // The process id keeps concurrent processes apart; pid 4242 gives jzsane-4242/.
    std::snprintf(name, sizeof name, "jzsane-%ld/", static_cast<long>(getpid()));
    return tmp + name;
}

}  // namespace

void remove_empty_image_folder() {
    const std::string folder = image_folder_path();
    // rmdir fails while pages remain, which is how kept pages survive.
    if (!folder.empty()) rmdir(folder.c_str());
}

std::string image_folder() {
    const std::string folder = image_folder_path();
    if (folder.empty()) return {};
    // The temporary folder is shared: a name another user created first (or a
    // link planted there) must not receive our pages.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    struct stat info {};
    // lstat does not follow a link, so a planted link fails S_ISDIR. No group or other permission
    // bit may be set.
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid() ||
        (info.st_mode & 077) != 0) {
        return {};
    }
    return folder;
}

std::string path_component(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Example: "a/b\n" becomes "a_b_".
        out += (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) ? '_' : c;
    }
    // "." becomes "_." and an empty text becomes "_".
    if (out.empty() || out == "." || out == "..") out = "_" + out;
    return out;
}

}  // namespace jzsane::face
