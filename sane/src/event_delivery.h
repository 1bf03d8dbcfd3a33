// The callbacks a host registered and the driver callback that delivers the
// driver's events to them. Deliveries run on the driver's threads and are
// serialised by callback_lock, which init_ex and exit also take.
#pragma once

#include <sane/sane.h>
#include <scanner.h>

#include <atomic>
#include <mutex>

#include "jzsane.h"

namespace jzsane {

struct CallbackRegistry {
    std::mutex callback_lock;
    // Atomic so that sane_jzsane_init may store it without the lock and the
    // host thread may test for a registered callback; both change only under
    // the lock otherwise.
    std::atomic<SANE_Auth_Callback> auth_callback{nullptr};
    std::atomic<sane_event_callback> event_callback{nullptr};
    void* event_param = nullptr;  // guarded by callback_lock
};

CallbackRegistry& callback_registry();

// The name an event is logged with; null for codes without one.
const char* event_name(int event);

// Given to jz_scanner_initialize; also the path of the backend's own
// authorisation request during open.
int driver_callback(SCANNERHANDLE handle, int event, void* data, unsigned int* len,
                    void* param) noexcept;

}  // namespace jzsane
