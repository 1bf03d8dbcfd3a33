/*
 * Loads the chosen driver library once per process and resolves every exported jz_scanner_*
 * function into a static DriverCalls table. Driver() runs Load on its first call through a
 * function-local static. Later calls get the same pointer, or the same null after a failure,
 * without retrying. Load asks ConfiguredDriver and DriverLibraryPath which library to use, passing
 * them the folder this code was loaded from. It then dlopens that library and fills the table,
 * reporting each failure to stderr and to the log.
 */
#include "driver_calls.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "driver_choice.h"
#include "driver_log.h"

namespace scanner_selector {
namespace {

// Finds the file this code was loaded from through dladdr on one of its own functions and returns
// that file's folder with the trailing slash, e.g. "/opt/x/" for "/opt/x/lib.so". The result is
// empty when the path is unknown or has no slash.
std::string OwnFolder() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&Driver), &info) || !info.dli_fname) return {};
    std::string path = info.dli_fname;
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

template <typename Function>
bool Resolve(void* library, const char* name, Function& slot) {
    slot = reinterpret_cast<Function>(dlsym(library, name));
    return slot != nullptr;
}

// The && chain stops at the first missing symbol and leaves the later slots as they were.
bool ResolveAll(void* library, DriverCalls& calls) {
    return Resolve(library, "jz_scanner_set_sane_info", calls.set_sane_info) &&
           Resolve(library, "jz_scanner_initialize", calls.initialize) &&
           Resolve(library, "jz_scanner_uninitialize", calls.uninitialize) &&
           Resolve(library, "jz_scanner_enum", calls.enumerate) &&
           Resolve(library, "jz_scanner_open", calls.open) &&
           Resolve(library, "jz_scanner_close", calls.close) &&
           Resolve(library, "jz_scanner_get_parameter", calls.get_parameter) &&
           Resolve(library, "jz_scanner_set_parameter", calls.set_parameter) &&
           Resolve(library, "jz_scanner_start", calls.start) &&
           Resolve(library, "jz_scanner_stop", calls.stop) &&
           Resolve(library, "jz_scanner_get_img_info", calls.get_img_info) &&
           Resolve(library, "jz_scanner_read_img_data", calls.read_img_data) &&
           Resolve(library, "jz_scanner_control", calls.control) &&
           Resolve(library, "jz_scanner_err_name", calls.err_name) &&
           Resolve(library, "jz_scanner_err_description", calls.err_description) &&
           Resolve(library, "jz_scanner_log_is_enable", calls.log_is_enable) &&
           Resolve(library, "jz_scanner_log", calls.log);
}

void Refuse(const std::string& reason) {
    std::fprintf(stderr, "scanner: %s\n", reason.c_str());
    vscanner::Log(3, "%s", reason.c_str());
}

const DriverCalls* Load() {
    std::string config_value;
    std::string env_value = ConfiguredDriver(config_value);
    std::string path = DriverLibraryPath(env_value, config_value, OwnFolder());
    // The refusal quotes the environment's value when it is set, else the configuration's.
    const std::string& named = env_value.empty() ? config_value : env_value;
    if (path.empty()) {
        Refuse("no scanner driver is called '" + named +
               "' (use virtual, sane or the path of a driver library)");
        return nullptr;
    }
    // Loaded for good: no handle is kept to close it.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* error = dlerror();
        Refuse("scanner driver " + path + " cannot be loaded: " + (error ? error : "?"));
        return nullptr;
    }
    // Static so the pointer handed out outlives Load; it is filled only once, because Driver calls
    // Load only once.
    static DriverCalls calls{};
    if (!ResolveAll(library, calls)) {
        Refuse("scanner driver " + path + " lacks part of the driver contract");
        return nullptr;
    }
    vscanner::Log(1, "scanner driver %s", path.c_str());
    return &calls;
}

}  // namespace

const DriverCalls* Driver() {
    static const DriverCalls* const loaded = Load();
    return loaded;
}

}  // namespace scanner_selector
