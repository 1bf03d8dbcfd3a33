// The exported SANE boundary: every sane_jzsane_* entry point forwards into
// the backend modules. Nothing thrown inside may cross into the host, so each
// call turns an escaping exception into a status.
#include <new>

#include "backend_calls.h"
#include "backend_name.h"
#include "jzsane.h"
#include "status_map.h"

namespace {

// Runs the call and maps its result with as_sane_status. Allocation failures, including the
// bad_alloc that checked_malloc throws, become SANE_STATUS_NO_MEM; any other exception becomes
// SANE_STATUS_IO_ERROR.
template <typename Call>
SANE_Status guarded(Call call) noexcept {
    try {
        return jzsane::as_sane_status(call());
    } catch (const std::bad_alloc&) {
        return SANE_STATUS_NO_MEM;
    } catch (...) {
        return SANE_STATUS_IO_ERROR;
    }
}

// For entry points that return no status: any exception yields the fallback.
template <typename T, typename Call>
T guarded_value(T fallback, Call call) noexcept {
    try {
        return call();
    } catch (...) {
        return fallback;
    }
}

// The backend name is taken while the library is being loaded, and unloading
// it shuts the backend down like sane_jzsane_exit.
__attribute__((constructor)) void on_library_load() {
    // An exception here is swallowed, so loading the library never fails on it.
    guarded_value(0, [] {
        jzsane::backend_name();
        return 0;
    });
}

// Runs at unload whether or not the host already called sane_jzsane_exit.
__attribute__((destructor)) void on_library_unload() { sane_jzsane_exit(); }

}  // namespace

extern "C" {

SANE_Status sane_jzsane_init(SANE_Int* version_code, SANE_Auth_Callback authorize) {
    return guarded([&] { return jzsane::backend_init(version_code, authorize); });
}

SANE_Status sane_jzsane_init_ex(SANE_Int* version_code, sane_event_callback callback, void* param) {
    return guarded([&] { return jzsane::backend_init_ex(version_code, callback, param); });
}

void sane_jzsane_exit(void) {
    // The status from guarded is dropped because exit returns nothing.
    guarded([] {
        jzsane::backend_exit();
        return 0;
    });
}

SANE_Status sane_jzsane_get_devices(const SANE_Device*** device_list, SANE_Bool local_only) {
    return guarded([&] { return jzsane::get_devices(device_list, local_only); });
}

SANE_Status sane_jzsane_open(SANE_String_Const name, SANE_Handle* handle) {
    return guarded([&] { return jzsane::open_device_by_name(name, handle); });
}

SANE_Status sane_jzsane_close(SANE_Handle handle) {
    return guarded([&] { return jzsane::close_device(handle); });
}

const SANE_Option_Descriptor* sane_jzsane_get_option_descriptor(SANE_Handle handle,
                                                                SANE_Int option) {
    // A failure returns no descriptor, which a front end takes as an option that does not exist.
    return guarded_value<const SANE_Option_Descriptor*>(
        nullptr, [&] { return jzsane::get_option_descriptor(handle, option); });
}

SANE_Status sane_jzsane_control_option(SANE_Handle handle, SANE_Int option, SANE_Action action,
                                       void* value, SANE_Int* info) {
    return guarded([&] { return jzsane::control_option(handle, option, action, value, info); });
}

SANE_Status sane_jzsane_get_parameters(SANE_Handle handle, SANE_Parameters* params) {
    return guarded([&] { return jzsane::get_parameters(handle, params); });
}

SANE_Status sane_jzsane_start(SANE_Handle handle) {
    return guarded([&] { return jzsane::start_scan(handle); });
}

SANE_Status sane_jzsane_read(SANE_Handle handle, SANE_Byte* data, SANE_Int max_length,
                             SANE_Int* length) {
    return guarded([&] { return jzsane::read_image(handle, data, max_length, length); });
}

SANE_Status sane_jzsane_cancel(SANE_Handle handle) {
    return guarded([&] { return jzsane::cancel_scan(handle); });
}

SANE_Status sane_jzsane_set_io_mode(SANE_Handle handle, SANE_Bool non_blocking) {
    return guarded([&] { return jzsane::set_io_mode(handle, non_blocking); });
}

SANE_Status sane_jzsane_get_select_fd(SANE_Handle /*handle*/, SANE_Int* /*fd*/) {
    // No descriptor for select is ever offered, so front ends must read without one.
    return SANE_STATUS_UNSUPPORTED;
}

SANE_String_Const sane_jzsane_strstatus(SANE_Status status) {
    // A failure returns null instead of a status name.
    return guarded_value<SANE_String_Const>(nullptr, [&] { return jzsane::status_name(status); });
}

SANE_Status sane_jzsane_io_control(SANE_Handle handle, unsigned int code, void* data,
                                   unsigned int* len) {
    // Driver-specific control requests pass through with their code, data and length unchanged.
    return guarded([&] { return jzsane::io_control(handle, code, data, len); });
}

SANE_String_Const sane_jzsane_err_desc(SANE_Status status) {
    // As with strstatus, a failure returns null instead of text.
    return guarded_value<SANE_String_Const>(nullptr,
                                            [&] { return jzsane::status_description(status); });
}

}  // extern "C"
