/*
 * Carries out the face's exported calls. Initialization routes driver events through the dispatch
 * table and prepares the backend context, shutdown detaches the callback before the backend exits,
 * and opening makes a scanner object for a known device id.
 */
#include <scanner.h>

#include <mutex>

#include "backend_context.h"
#include "dispatch_table.h"
#include "event_delivery.h"
#include "face_calls.h"
#include "face_folders.h"
#include "scanner.h"

namespace jzsane::face {
namespace {

void set_event_callback(sane_event_callback callback) {
    CallbackRegistry& registry = callback_registry();
    std::lock_guard<std::mutex> lock(registry.callback_lock);
    registry.event_callback.store(callback);
    // Both fields change under callback_lock, which deliveries also hold.
    registry.event_param = nullptr;
}

}  // namespace

int initialize_face() {
    set_event_callback(dispatch_event);
    ensure_context();
    return 0;
}

int uninitialize_face() {
    // The callback is cleared first, so no event reaches a scanner object while the backend shuts
    // down.
    set_event_callback(nullptr);
    sane_jzsane_exit();
    remove_empty_image_folder();
    return 0;
}

bool scanner_online(uint32_t id) { return !device_name_for_id(id).empty(); }

int open_scanner_object(uint32_t id, ISaneInvoker** out) {
    if (!out) return JZ_SCANNER_ERR_INVALID_PARAMETER;
    if (device_name_for_id(id).empty()) return kDeviceNotFound;
    *out = new scanner(id);
    return 0;
}

}  // namespace jzsane::face
