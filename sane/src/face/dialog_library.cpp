/*
 * Loads the dialog library once per process, trying first beside the backend's own file and then
 * through the dynamic loader's search. It also gives the dialogs a table of the backend's entry
 * points.
 */
#include "dialog_library.h"

#include <dlfcn.h>

#include <string>

#include "jzsane.h"
#include "log.h"

namespace jzsane::face {
namespace {

// The folder of the file this code was loaded from, with its '/'.
std::string own_folder() {
    Dl_info info{};
    // dladdr on a function of this file finds the shared object that contains it. On failure the
    // folder is empty, so the first dlopen uses the bare name.
    if (!dladdr(reinterpret_cast<void*>(&dialog_library), &info) || !info.dli_fname) return {};
    const std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    // Example: /a/b/lib.so gives /a/b/.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

const jzsane_ui_functions* load() {
    const std::string path = own_folder() + JZSANE_UI_LIBRARY;
    // Never closed: GTK cannot be unloaded once it ran. Beside the backend
    // first, then where the backend's own search path leads.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) library = dlopen(JZSANE_UI_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        log_printf(kLogWarning, "no dialogs: %s\n", dlerror());
        return nullptr;
    }
    auto get = reinterpret_cast<jzsane_ui_get_functions_fn>(dlsym(library, JZSANE_UI_ENTRY));
    const jzsane_ui_functions* functions = get ? get() : nullptr;
    // A library whose start() fails stays loaded but unused, and its null answer is kept just like
    // that of a missing library.
    if (!functions || !functions->start()) {
        log_printf(kLogWarning, "no dialogs: no display\n");
        return nullptr;
    }
    return functions;
}

SANE_Status read_any_length(SANE_Handle handle, SANE_Byte* data, SANE_Int max_length,
                            SANE_Int* length) {
    // Lets the dialogs pass a null length, since the backend read always needs somewhere to write
    // it.
    SANE_Int ignored = 0;
    return sane_jzsane_read(handle, data, max_length, length ? length : &ignored);
}

}  // namespace

const jzsane_ui_functions* dialog_library() {
    // The local static runs load() at most once, even when first calls race, and a null result is
    // never retried.
    static const jzsane_ui_functions* const functions = load();
    return functions;
}

const sane_api_table& sane_api() {
    static const sane_api_table api = {
        sane_jzsane_get_devices,    sane_jzsane_open,
        sane_jzsane_close,          sane_jzsane_get_option_descriptor,
        sane_jzsane_control_option, sane_jzsane_get_parameters,
        sane_jzsane_start,          read_any_length,
        sane_jzsane_cancel,         sane_jzsane_set_io_mode,
        sane_jzsane_get_select_fd,  sane_jzsane_strstatus,
        sane_jzsane_io_control,
    };
    return api;
}

}  // namespace jzsane::face
