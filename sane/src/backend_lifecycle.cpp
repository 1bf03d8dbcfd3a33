/*
 * Implements init, init_ex and exit. Each records or clears the host's callbacks in the shared
 * registry and then creates or destroys the backend context.
 */
#include <mutex>

#include "backend_calls.h"
#include "backend_context.h"
#include "event_delivery.h"

namespace jzsane {

int backend_init(SANE_Int* version_code, SANE_Auth_Callback authorize) {
    callback_registry().auth_callback.store(authorize);
    ensure_context();
    if (version_code) *version_code = JZSANE_VERSION_CODE;
    return SANE_STATUS_GOOD;
}

int backend_init_ex(SANE_Int* version_code, sane_event_callback callback, void* param) {
    CallbackRegistry& registry = callback_registry();
    {
        // The callback and its param change together under the lock, so a reader holding the same
        // lock never pairs a callback with a stale param.
        std::lock_guard<std::mutex> lock(registry.callback_lock);
        registry.event_callback.store(callback);
        registry.event_param = param;
    }
    ensure_context();
    if (version_code) *version_code = JZSANE_VERSION_CODE;
    return SANE_STATUS_GOOD;
}

void backend_exit() {
    CallbackRegistry& registry = callback_registry();
    {
        std::lock_guard<std::mutex> lock(registry.callback_lock);
        registry.event_callback.store(nullptr);
        registry.event_param = nullptr;
        registry.auth_callback.store(nullptr);
    }
    destroy_context();
}

}  // namespace jzsane
