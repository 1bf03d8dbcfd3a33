/*
 * Keeps the one backend context and the last device list in process-wide state that is allocated
 * once and never freed. ensure_context builds the context lazily. It formats the version text,
 * installs the device-list signal, stores the context and only then starts the driver library.
 * destroy_context works in reverse: it closes every still-open device before uninitialising the
 * driver and restoring the signal.
 */
#include "backend_context.h"

#include <cstdio>
#include <memory>

#include "backend_name.h"
#include "event_delivery.h"
#include "signal_log.h"

namespace jzsane {
namespace {

struct ProcessState {
    std::unique_ptr<BackendContext> context;
    DeviceListBlock device_list;
};

ProcessState& process_state() {
    // Never destroyed: unloading the library runs sane_jzsane_exit, which
    // must still find it.
    static ProcessState* state = new ProcessState;
    return *state;
}

}  // namespace

BackendContext* current_context() { return process_state().context.get(); }

BackendContext& ensure_context() {
    ProcessState& state = process_state();
    if (state.context) {
        flush_device_list_signal_log();
        return *state.context;
    }
    auto context = std::make_unique<BackendContext>();
    char version[32];
    std::snprintf(version, sizeof version, "%u.%u.%u", kVersionMajor, kVersionMinor, kVersionBuild);
    // The driver keeps the pointer it is given below, so the text must live in the context rather
    // than on the stack.
    context->version_text = version;
    install_device_list_signal();
    state.context = std::move(context);
    jz_scanner_set_sane_info(backend_name().c_str(), state.context->version_text.c_str());
    jz_scanner_initialize(driver_callback, nullptr);
    return *state.context;
}

void destroy_context() {
    std::unique_ptr<BackendContext> context = std::move(process_state().context);
    if (!context) return;
    context->options.clear();
    for (const open_device& device : context->devices.take_all()) {
        if (device.driver_handle) jz_scanner_close(device.driver_handle, 1);
    }
    jz_scanner_uninitialize();
    restore_device_list_signal();
    context.reset();
}

DeviceListBlock& last_device_list() { return process_state().device_list; }

}  // namespace jzsane
