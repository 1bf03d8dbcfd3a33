// The exported driver contract of a driver library. Each entry point only
// forwards into the library's driver; no exception leaves the library.
#include <exception>

#include "contract_driver.h"
#include "driver_log.h"
#include "error_texts.h"

using vscanner::ContractSession;
using vscanner::TheDriver;

namespace {

// Runs `body`, turning an escaping exception (allocation failure) into a code.
template <typename Body>
int Guarded(Body body) {
    // Only std::exception and its subclasses are caught, and any of them, not just an allocation
    // failure, is logged at error level and answered with JZ_SCANNER_ERR_INSUFFICIENT_MEMORY.
    try {
        return body();
    } catch (const std::exception& error) {
        vscanner::Log(3, "internal error: %s", error.what());
        return JZ_SCANNER_ERR_INSUFFICIENT_MEMORY;
    }
}

// The shared path of every per-handle entry point: it looks up the session and runs `call` on it
// inside Guarded.
template <typename Call>
int WithSession(SCANNERHANDLE handle, Call call) {
    return Guarded([&] {
        // The returned shared_ptr keeps the session alive for the whole call, whatever other
        // threads do to the driver's table meanwhile.
        std::shared_ptr<ContractSession> session = TheDriver().Session(handle);
        // Handles the driver does not know answer JZ_SCANNER_ERR_INVALID_PARAMETER without
        // reaching any session.
        return session ? call(*session) : JZ_SCANNER_ERR_INVALID_PARAMETER;
    });
}

}  // namespace

extern "C" {

// Only logs the host's backend name and version, with "?" for null, and always succeeds; nothing
// of them reaches the driver.
int jz_scanner_set_sane_info(const char* backend_name, const char* version) {
    vscanner::Log(1, "host backend %s %s", backend_name ? backend_name : "?",
                  version ? version : "?");
    return JZ_SCANNER_OK;
}

// The reserved pointer is ignored; only the callback reaches the driver.
int jz_scanner_initialize(jz_scanner_callback callback, void*) {
    return Guarded([&] { return TheDriver().Initialize(callback); });
}

int jz_scanner_uninitialize(void) {
    return Guarded([] { return TheDriver().Uninitialize(); });
}

int jz_scanner_enum(jz_scanner_device* array, int* count, int local_only) {
    return Guarded([&] { return TheDriver().Enumerate(array, count, local_only); });
}

// The reserved argument is dropped; every other argument goes to the driver unchanged.
int jz_scanner_open(SCANNERHANDLE* handle, const char* name, int shared, const char* user,
                    const char* password, void*, char* resource) {
    return Guarded(
        [&] { return TheDriver().Open(handle, name, shared, user, password, resource); });
}

// The force flag is ignored, so every close takes the same path through the driver's Close.
int jz_scanner_close(SCANNERHANDLE handle, int) {
    return Guarded([&] { return TheDriver().Close(handle); });
}

int jz_scanner_get_parameter(SCANNERHANDLE handle, int option, char* buffer, unsigned int* len) {
    return WithSession(handle, [&](ContractSession& session) {
        return session.GetParameter(option, buffer, len);
    });
}

int jz_scanner_set_parameter(SCANNERHANDLE handle, int option, void* value, unsigned int len) {
    return WithSession(
        handle, [&](ContractSession& session) { return session.SetParameter(option, value, len); });
}

// The reserved pointer is not forwarded; only the count reaches the session.
int jz_scanner_start(SCANNERHANDLE handle, void*, int count) {
    return WithSession(handle, [&](ContractSession& session) { return session.Start(count); });
}

int jz_scanner_stop(SCANNERHANDLE handle) {
    return WithSession(handle, [](ContractSession& session) { return session.Stop(); });
}

int jz_scanner_get_img_info(SCANNERHANDLE handle, void* params, unsigned int size) {
    return WithSession(
        handle, [&](ContractSession& session) { return session.GetImageInfo(params, size); });
}

int jz_scanner_read_img_data(SCANNERHANDLE handle, void* buffer, unsigned int* len) {
    return WithSession(
        handle, [&](ContractSession& session) { return session.ReadImageData(buffer, len); });
}

int jz_scanner_control(SCANNERHANDLE handle, unsigned int code, void* data, unsigned int* len) {
    return WithSession(handle,
                       [&](ContractSession& session) { return session.Control(code, data, len); });
}

// These four entries need no session, so they skip the handle lookup and the Guarded wrapper.
const char* jz_scanner_err_name(int code) { return vscanner::ErrorName(code); }

const char* jz_scanner_err_description(int code) { return vscanner::ErrorDescription(code); }

int jz_scanner_log_is_enable(int level) { return vscanner::LogEnabled(level) ? 1 : 0; }

// A null text is dropped rather than written.
void jz_scanner_log(const char* text) {
    if (text) vscanner::LogWrite(text);
}

}  // extern "C"
