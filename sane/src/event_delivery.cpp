/*
 * Routes the driver's events to whatever the host registered. driver_callback holds the shared
 * registry lock for the whole delivery and flushes the device-list signal log first. It then
 * answers the async-I/O probe by whether an event callback is set. Otherwise it forwards the event
 * to that callback with the host's handle, or falls back to the authorisation callback. event_name
 * turns an event code into its log name by indexing the name table.
 */
#include "event_delivery.h"

#include "handle_fold.h"
#include "log.h"
#include "signal_log.h"

namespace jzsane {
namespace {

// Indexed by event code, so the order must follow the codes. The null entry leaves that code
// unnamed, and it is then logged by number.
constexpr const char* kEventNames[] = {
    "SANE_EVENT_NONE",
    "SANE_EVENT_SUPPORT_ASYNC_IO",
    "SANE_EVENT_IS_MEMORY_ENOUGH",
    "SANE_EVENT_NEED_AUTH",
    "SANE_EVENT_DEVICE_ARRIVED",
    "SANE_EVENT_DEVICE_LEFT",
    "SANE_EVENT_STATUS",
    "SANE_EVENT_ERROR",
    "SANE_EVENT_WORKING",
    nullptr,
    "SANE_EVENT_IMAGE_OK",
    "SANE_EVENT_SCAN_FINISHED",
    "SANE_EVENT_ABOUT_INFORMATION",
    "SANE_EVENT_SCANNER_CLOSED",
};

void log_event(int event) {
    // Returns before the name lookup and formatting when call logging is off.
    if (!log_enabled(kLogCall)) return;
    const char* name = event_name(event);
    if (name) {
        log_printf(kLogCall, "sane callback invoked of event %s\n", name);
    } else {
        log_printf(kLogCall, "sane callback invoked of event %d\n", event);
    }
}

}  // namespace

CallbackRegistry& callback_registry() {
    // Never destroyed: driver threads may still deliver while the process
    // runs its static destructors.
    static CallbackRegistry* registry = new CallbackRegistry;
    return *registry;
}

const char* event_name(int event) {
    // Negative or past-the-end codes get null, the same as the unnamed gap, instead of indexing
    // outside the table.
    if (event < 0 || event >= static_cast<int>(std::size(kEventNames))) return nullptr;
    return kEventNames[event];
}

int driver_callback(SCANNERHANDLE handle, int event, void* data, unsigned int* len,
                    void* /*param*/) noexcept {
    CallbackRegistry& registry = callback_registry();
    // The host's callback also runs under this lock, so the registry and event_param cannot change
    // during a delivery.
    std::lock_guard<std::mutex> lock(registry.callback_lock);
    flush_device_list_signal_log();
    const sane_event_callback callback = registry.event_callback.load();
    // The probe is answered before the handle lookup and logging, and never reaches the host: OK
    // with a registered event callback, not supported without one.
    if (event == SANE_EVENT_SUPPORT_ASYNC_IO) {
        return callback ? JZ_SCANNER_OK : JZ_SCANNER_ERR_DEVICE_NOT_SUPPORT;
    }
    const SANE_Handle host = host_handle(handle);
    log_event(event);
    if (callback) return callback(host, event, data, len, registry.event_param);
    const SANE_Auth_Callback auth = registry.auth_callback.load();
    // Without an event callback, only NEED_AUTH with non-null data reaches the host, its data read
    // as a sane_auth_request. Every other event is dropped and reported as OK.
    if (auth && event == SANE_EVENT_NEED_AUTH && data) {
        auto* request = static_cast<sane_auth_request*>(data);
        auth(request->resource, request->user_name, request->password);
    }
    return JZ_SCANNER_OK;
}

}  // namespace jzsane
