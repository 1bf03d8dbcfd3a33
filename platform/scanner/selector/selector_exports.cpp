// The driver contract, forwarded to the driver library the setting chose.
// Without a loadable driver every call fails as "not supported" and the
// enumeration is empty, so hosts come up and simply find no scanners.
#include "driver_calls.h"
#include "error_texts.h"

using scanner_selector::Driver;
using scanner_selector::DriverCalls;

namespace {

// Runs one call on the loaded driver. When Driver() yields null, it returns
// JZ_SCANNER_ERR_DEVICE_NOT_SUPPORT without calling anything. The lambdas capture the arguments by
// reference, which is safe because they run before Forward returns.
template <typename Call>
int Forward(Call call) {
    const DriverCalls* driver = Driver();
    return driver ? call(*driver) : JZ_SCANNER_ERR_DEVICE_NOT_SUPPORT;
}

}  // namespace

extern "C" {

int jz_scanner_set_sane_info(const char* backend_name, const char* version) {
    return Forward([&](const DriverCalls& d) { return d.set_sane_info(backend_name, version); });
}

int jz_scanner_initialize(jz_scanner_callback callback, void* reserved) {
    return Forward([&](const DriverCalls& d) { return d.initialize(callback, reserved); });
}

// Uninitialisation is forwarded like any other call, so without a driver it also reports not
// supported.
int jz_scanner_uninitialize(void) {
    return Forward([](const DriverCalls& d) { return d.uninitialize(); });
}

// Enumeration is the one call that succeeds without a driver. The count becomes zero when a
// pointer is given, and the array is left untouched. The host therefore sees an empty list, not an
// error.
int jz_scanner_enum(jz_scanner_device* array, int* count, int local_only) {
    const DriverCalls* driver = Driver();
    if (driver) return driver->enumerate(array, count, local_only);
    if (count) *count = 0;
    return JZ_SCANNER_OK;
}

int jz_scanner_open(SCANNERHANDLE* handle, const char* name, int shared, const char* user,
                    const char* password, void* reserved, char* resource) {
    return Forward([&](const DriverCalls& d) {
        return d.open(handle, name, shared, user, password, reserved, resource);
    });
}

int jz_scanner_close(SCANNERHANDLE handle, int force) {
    return Forward([&](const DriverCalls& d) { return d.close(handle, force); });
}

int jz_scanner_get_parameter(SCANNERHANDLE handle, int option, char* buffer, unsigned int* len) {
    return Forward(
        [&](const DriverCalls& d) { return d.get_parameter(handle, option, buffer, len); });
}

int jz_scanner_set_parameter(SCANNERHANDLE handle, int option, void* value, unsigned int len) {
    return Forward(
        [&](const DriverCalls& d) { return d.set_parameter(handle, option, value, len); });
}

int jz_scanner_start(SCANNERHANDLE handle, void* reserved, int count) {
    return Forward([&](const DriverCalls& d) { return d.start(handle, reserved, count); });
}

int jz_scanner_stop(SCANNERHANDLE handle) {
    return Forward([&](const DriverCalls& d) { return d.stop(handle); });
}

int jz_scanner_get_img_info(SCANNERHANDLE handle, void* params, unsigned int size) {
    return Forward([&](const DriverCalls& d) { return d.get_img_info(handle, params, size); });
}

int jz_scanner_read_img_data(SCANNERHANDLE handle, void* buffer, unsigned int* len) {
    return Forward([&](const DriverCalls& d) { return d.read_img_data(handle, buffer, len); });
}

int jz_scanner_control(SCANNERHANDLE handle, unsigned int code, void* data, unsigned int* len) {
    return Forward([&](const DriverCalls& d) { return d.control(handle, code, data, len); });
}

// Error texts still resolve without a driver by falling back to vscanner's own tables. This lets
// the not-supported code returned by Forward be named.
const char* jz_scanner_err_name(int code) {
    const DriverCalls* driver = Driver();
    return driver ? driver->err_name(code) : vscanner::ErrorName(code);
}

const char* jz_scanner_err_description(int code) {
    const DriverCalls* driver = Driver();
    return driver ? driver->err_description(code) : vscanner::ErrorDescription(code);
}

// Without a driver, logging reports every level as disabled.
int jz_scanner_log_is_enable(int level) {
    const DriverCalls* driver = Driver();
    return driver ? driver->log_is_enable(level) : 0;
}

// Text logged while no driver is loaded is dropped.
void jz_scanner_log(const char* text) {
    if (const DriverCalls* driver = Driver()) driver->log(text);
}

}  // extern "C"
