/*
 * Derives the backend name from the file this library was loaded from, which dladdr finds through
 * one of the library's own functions. The result is computed once and cached.
 */
#include "backend_name.h"

#include <dlfcn.h>

namespace jzsane {

// For example "/usr/lib/sane/libjzsane.so.1" becomes "jzsane". A path that strips to nothing gives
// the default.
std::string backend_name_from_path(std::string_view path) {
    const size_t slash = path.rfind('/');
    std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (file.starts_with("lib")) file.remove_prefix(3);
    const size_t so = file.find(".so");
    if (so != std::string_view::npos) file = file.substr(0, so);
    return std::string(file.empty() ? "jzsane" : file);
}

const std::string& backend_name() {
    static const std::string name = [] {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&backend_name_from_path), &info) == 0 ||
            !info.dli_fname) {
            return std::string("jzsane");
        }
        return backend_name_from_path(info.dli_fname);
    }();
    return name;
}

}  // namespace jzsane
