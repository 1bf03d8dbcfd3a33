/*
 * Implements the per-device SANE calls by forwarding to the driver library, looking handles up in
 * the context's open-device table. Depending on the call, an unknown handle fails with
 * SANE_STATUS_INVAL, reports success or reaches the driver as null. A shared cancelled flag per
 * device links start, cancel and read: start clears it, cancel sets it, and a read that sees it
 * set reports an empty, cancelled read.
 */
#include <string.h>

#include <cstring>

#include "backend_calls.h"
#include "backend_context.h"
#include "event_delivery.h"
#include "handle_fold.h"
#include "log.h"
#include "option_json_reader.h"
#include "status_map.h"

namespace jzsane {
namespace {

constexpr size_t kResourceSize = 128;

const open_device* find_device(BackendContext& context, SANE_Handle handle) {
    return context.devices.find(driver_handle(handle));
}

// The driver handle of a known device; unknown handles reach the driver as null.
SCANNERHANDLE known_driver_handle(BackendContext& context, SANE_Handle handle) {
    const open_device* device = find_device(context, handle);
    return device ? device->driver_handle : nullptr;
}

// `user` and `password` are null until the host answered an authorisation request.
int try_open(BackendContext& context, SANE_String_Const name, SANE_Handle* handle, char* resource,
             const char* user, const char* password) {
    if (!handle) return SANE_STATUS_INVAL;
    // The buffer is cleared before each attempt, so an empty first byte means the driver named no
    // resource.
    std::memset(resource, 0, kResourceSize);
    SCANNERHANDLE driver = nullptr;
    const int code = jz_scanner_open(&driver, name, 0, user, password, nullptr, resource);
    if (code == JZ_SCANNER_ERR_ACCESS_DENIED) return SANE_STATUS_ACCESS_DENIED;
    if (code != JZ_SCANNER_OK) return SANE_STATUS_UNSUPPORTED;
    context.devices.add({name ? name : "", driver, -1});
    *handle = host_handle(driver);
    if (!callback_registry().event_callback.load()) {
        context.options.create_extra_table(*context.devices.find(driver));
    }
    return SANE_STATUS_GOOD;
}

}  // namespace

int open_device_by_name(SANE_String_Const name, SANE_Handle* handle) {
    BackendContext& context = ensure_context();
    char resource[kResourceSize];
    int status = try_open(context, name, handle, resource, nullptr, nullptr);
    // Only an access-denied result that names a resource leads to asking the host. Any other
    // result, or an empty resource, is returned as is.
    if (status != SANE_STATUS_ACCESS_DENIED || resource[0] == '\0') return status;

    sane_auth_request request{};
    request.resource = resource;
    // A nonzero answer from the authorisation callback means the host declined, and the open is
    // reported as cancelled.
    if (driver_callback(nullptr, SANE_EVENT_NEED_AUTH, &request, nullptr, nullptr) != 0) {
        return SANE_STATUS_CANCELLED;
    }
    // The host may have filled the fields up to their last byte.
    request.user_name[sizeof request.user_name - 1] = '\0';
    request.password[sizeof request.password - 1] = '\0';
    status = try_open(context, name, handle, resource, request.user_name, request.password);
    // explicit_bzero is not optimised away, so the password is wiped as soon as the second attempt
    // is done.
    explicit_bzero(request.password, sizeof request.password);
    return status;
}

int close_device(SANE_Handle handle) {
    BackendContext& context = ensure_context();
    // The device leaves the table before the driver closes it, so a failing close still forgets
    // the handle. The option model is cleared only when the close succeeds or the handle was
    // unknown.
    const std::optional<open_device> device = context.devices.remove(driver_handle(handle));
    if (device && device->driver_handle) {
        const int code = jz_scanner_close(device->driver_handle, 1);
        if (code != JZ_SCANNER_OK) return status_from_driver(code);
    }
    context.options.clear();
    return SANE_STATUS_GOOD;
}

const SANE_Option_Descriptor* get_option_descriptor(SANE_Handle handle, SANE_Int option) {
    BackendContext& context = ensure_context();
    const open_device* device = find_device(context, handle);
    return device ? context.options.get_descriptor(*device, option) : nullptr;
}

int control_option(SANE_Handle handle, SANE_Int option, SANE_Action action, void* value,
                   SANE_Int* info) {
    BackendContext& context = ensure_context();
    const open_device* device = find_device(context, handle);
    if (!device) return SANE_STATUS_INVAL;
    return context.options.control(*device, option, action, value, info);
}

int get_parameters(SANE_Handle handle, SANE_Parameters* params) {
    if (!params) return SANE_STATUS_INVAL;
    BackendContext& context = ensure_context();
    return status_from_driver(jz_scanner_get_img_info(known_driver_handle(context, handle), params,
                                                      sizeof(SANE_Parameters)));
}

int start_scan(SANE_Handle handle) {
    log_printf(kLogCall, "sane_start\n");
    BackendContext& context = ensure_context();
    const open_device* device = find_device(context, handle);
    if (!device || !device->driver_handle) return SANE_STATUS_INVAL;
    device->cancelled->store(false);
    return status_from_driver(jz_scanner_start(device->driver_handle, nullptr, device->count));
}

int read_image(SANE_Handle handle, SANE_Byte* data, SANE_Int max_length, SANE_Int* length) {
    SANE_Int local_length = 0;
    // Without a length pointer the count goes to a local. The preset leaves max_length in *length
    // when the handle is unknown.
    SANE_Int& out = length ? *length : local_length;
    out = max_length;
    BackendContext& context = ensure_context();
    const open_device* device = find_device(context, handle);
    if (!device) return SANE_STATUS_INVAL;
    // A copy of the shared flag is held so it stays valid while the driver read blocks, even if
    // the table entry changes meanwhile.
    const std::shared_ptr<std::atomic<bool>> cancelled = device->cancelled;
    // A negative max_length asks the driver for 0 bytes.
    unsigned int driver_length = max_length > 0 ? static_cast<unsigned int>(max_length) : 0;
    const int code = jz_scanner_read_img_data(device->driver_handle, data, &driver_length);
    out = static_cast<SANE_Int>(driver_length);
    // A cut-off page must not look complete to the front end.
    if (cancelled->load()) {
        out = 0;
        return SANE_STATUS_CANCELLED;
    }
    return status_from_driver(code);
}

int cancel_scan(SANE_Handle handle) {
    BackendContext& context = ensure_context();
    const open_device* device = find_device(context, handle);
    // Cancelling an unknown or already closed handle does nothing and reports success.
    if (!device || !device->driver_handle) return SANE_STATUS_GOOD;
    device->cancelled->store(true);
    // The driver returns once its scan has ended, so the next start or
    // option change is accepted at once.
    return jz_scanner_stop(device->driver_handle);
}

int set_io_mode(SANE_Handle /*handle*/, SANE_Bool non_blocking) {
    log_printf(kLogCall, "sane_set_io_mode\n");
    return non_blocking ? SANE_STATUS_UNSUPPORTED : SANE_STATUS_GOOD;
}

int io_control(SANE_Handle handle, unsigned int code, void* data, unsigned int* len) {
    BackendContext& context = ensure_context();
    const open_device* device = find_device(context, handle);
    const int result =
        jz_scanner_control(device ? device->driver_handle : nullptr, code, data, len);
    // When a control code changes other options, the option model is reloaded from the driver
    // before the status is returned.
    if (result == JZ_SCANNER_ERR_RELOAD_OPT_PARAM) {
        log_printf(kLogInfo, "the setting '0x%08x' affects other options value, RELOAD ...\n",
                   code);
        if (device && device->driver_handle) context.options.reload(*device);
    }
    return status_from_driver(result);
}

// The name takes the code straight to the driver, while the description first maps the SANE status
// back to a driver code.
SANE_String_Const status_name(int status) { return jz_scanner_err_name(status); }

SANE_String_Const status_description(int status) {
    return jz_scanner_err_description(driver_code_from_status(status));
}

}  // namespace jzsane
