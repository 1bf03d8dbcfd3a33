/*
 * Loads the system SANE library once into a new link-map namespace and resolves its entry points
 * into a SaneCalls table. It also provides the single process-wide lock that serialises SANE
 * calls, along with per-thread setup. SystemSane caches the load result, and SaneGate takes the
 * lock and then prepares the thread. LoadedBeneathABridge reports whether this library's own
 * namespace is something other than the base one.
 */
#include "system_sane.h"

#include <dlfcn.h>
#include <link.h>

#include <utility>

namespace sanebridge {
namespace {

constexpr const char* kLibrary = "libsane.so.1";

template <typename Function>
bool Resolve(void* library, const char* name, Function& slot) {
    slot = reinterpret_cast<Function>(dlsym(library, name));
    return slot != nullptr;
}

bool ResolveAll(void* library, SaneCalls& calls) {
    // The chain stops at the first missing name, leaving later slots null, and the whole load then
    // counts as failed.
    return Resolve(library, "sane_init", calls.init) && Resolve(library, "sane_exit", calls.exit) &&
           Resolve(library, "sane_get_devices", calls.get_devices) &&
           Resolve(library, "sane_open", calls.open) &&
           Resolve(library, "sane_close", calls.close) &&
           Resolve(library, "sane_get_option_descriptor", calls.get_option_descriptor) &&
           Resolve(library, "sane_control_option", calls.control_option) &&
           Resolve(library, "sane_get_parameters", calls.get_parameters) &&
           Resolve(library, "sane_start", calls.start) &&
           Resolve(library, "sane_read", calls.read) &&
           Resolve(library, "sane_cancel", calls.cancel) &&
           Resolve(library, "sane_set_io_mode", calls.set_io_mode) &&
           Resolve(library, "__ctype_init", calls.prepare_thread);
}

struct Loaded {
    SaneCalls calls{};
    bool ok = false;
    std::string error;
};

Loaded Load() {
    Loaded loaded;
    // RTLD_NOW resolves every symbol at load time, and the handle is never closed.
    void* library = dlmopen(LM_ID_NEWLM, kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* error = dlerror();
        loaded.error = std::string(kLibrary) + " cannot be loaded: " + (error ? error : "?");
        return loaded;
    }
    loaded.ok = ResolveAll(library, loaded.calls);
    if (!loaded.ok) loaded.error = std::string(kLibrary) + " lacks part of the SANE interface";
    return loaded;
}

}  // namespace

const SaneCalls* SystemSane(std::string& error) {
    // As a function-local static, the load happens once, even when several callers arrive at the
    // same time.
    static const Loaded loaded = Load();
    error = loaded.error;
    return loaded.ok ? &loaded.calls : nullptr;
}

namespace {

std::mutex& GateLock() {
    // The mutex is allocated and never deleted, so it stays usable for threads still calling SANE
    // during static destruction.
    static std::mutex* gate = new std::mutex;
    return *gate;
}

thread_local bool t_prepared = false;

}  // namespace

void PrepareThread(const SaneCalls& calls) {
    // The thread-local flag makes the setup run only once per thread.
    if (std::exchange(t_prepared, true)) return;
    calls.prepare_thread();
}

SaneGate::SaneGate(const SaneCalls& calls) : guard_(GateLock()) { PrepareThread(calls); }

bool LoadedBeneathABridge() {
    Dl_info info{};
    link_map* self = nullptr;
    if (!dladdr1(reinterpret_cast<void*>(&LoadedBeneathABridge), &info,
                 reinterpret_cast<void**>(&self), RTLD_DL_LINKMAP) ||
        !self)
        return false;
    Lmid_t space = LM_ID_BASE;
    if (dlinfo(self, RTLD_DI_LMID, &space) != 0) return false;
    return space != LM_ID_BASE;
}

}  // namespace sanebridge
