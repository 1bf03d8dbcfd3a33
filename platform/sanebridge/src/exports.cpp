// The driver contract over the system's SANE. Each entry point only forwards
// into the bridge; no exception leaves the library.
#include <exception>

#include "bridge.h"
#include "driver_log.h"
#include "error_texts.h"
#include "scanner.h"

using sanebridge::Bridge;
using sanebridge::BridgeSession;

namespace {

// Runs `body`, turning an escaping exception (allocation failure) into a code.
template <typename Body>
int Guarded(Body body) {
    // Only std::exception and its subclasses are caught. When nothing is thrown, the result of
    // `body` passes through unchanged.
    try {
        return body();
    } catch (const std::exception& error) {
        // This is logged at level 3 before the code is returned, because the caller sees only the
        // memory code and not the exception's text.
        vscanner::Log(3, "internal error: %s", error.what());
        return JZ_SCANNER_ERR_INSUFFICIENT_MEMORY;
    }
}

template <typename Call>
int WithSession(SCANNERHANDLE handle, Call call) {
    return Guarded([&] {
        // The session is looked up on every call, and the shared_ptr keeps it alive until `call`
        // returns.
        std::shared_ptr<BridgeSession> session = Bridge::Instance().Session(handle);
        // An unknown or closed handle gives an empty pointer, which yields the invalid-parameter
        // code without calling `call`.
        return session ? call(*session) : JZ_SCANNER_ERR_INVALID_PARAMETER;
    });
}

}  // namespace

extern "C" {

int jz_scanner_set_sane_info(const char* backend_name, const char* version) {
    // This only logs the host's backend name and version, with "?" for either one when it is null.
    // Nothing is stored, and the result is always OK.
    vscanner::Log(1, "host backend %s %s", backend_name ? backend_name : "?",
                  version ? version : "?");
    return JZ_SCANNER_OK;
}

int jz_scanner_initialize(jz_scanner_callback callback, void*) {
    // The context pointer is not passed on; only the callback reaches the bridge.
    return Guarded([&] { return Bridge::Instance().Initialize(callback); });
}

int jz_scanner_uninitialize(void) {
    return Guarded([] { return Bridge::Instance().Uninitialize(); });
}

int jz_scanner_enum(jz_scanner_device* array, int* count, int local_only) {
    return Guarded([&] { return Bridge::Instance().Enumerate(array, count, local_only); });
}

int jz_scanner_open(SCANNERHANDLE* handle, const char* name, int shared, const char* user,
                    const char* password, void*, char* resource) {
    return Guarded(
        [&] { return Bridge::Instance().Open(handle, name, shared, user, password, resource); });
}

int jz_scanner_close(SCANNERHANDLE handle, int) {
    return Guarded([&] { return Bridge::Instance().Close(handle); });
}

// Every per-handle entry point goes through WithSession, so both a bad handle and an allocation
// failure become codes before the session sees the call.
int jz_scanner_get_parameter(SCANNERHANDLE handle, int option, char* buffer, unsigned int* len) {
    return WithSession(handle,
                       [&](BridgeSession& s) { return s.GetParameter(option, buffer, len); });
}

int jz_scanner_set_parameter(SCANNERHANDLE handle, int option, void* value, unsigned int len) {
    return WithSession(handle,
                       [&](BridgeSession& s) { return s.SetParameter(option, value, len); });
}

int jz_scanner_start(SCANNERHANDLE handle, void*, int count) {
    return WithSession(handle, [&](BridgeSession& s) { return s.Start(count); });
}

int jz_scanner_stop(SCANNERHANDLE handle) {
    return WithSession(handle, [](BridgeSession& s) { return s.Stop(); });
}

int jz_scanner_get_img_info(SCANNERHANDLE handle, void* params, unsigned int size) {
    return WithSession(handle, [&](BridgeSession& s) { return s.GetImageInfo(params, size); });
}

int jz_scanner_read_img_data(SCANNERHANDLE handle, void* buffer, unsigned int* len) {
    return WithSession(handle, [&](BridgeSession& s) { return s.ReadImageData(buffer, len); });
}

int jz_scanner_control(SCANNERHANDLE handle, unsigned int code, void* data, unsigned int* len) {
    return WithSession(handle, [&](BridgeSession& s) { return s.Control(code, data, len); });
}

// These error-text and log entry points call the vscanner helpers directly, without Guarded.
const char* jz_scanner_err_name(int code) { return vscanner::ErrorName(code); }

const char* jz_scanner_err_description(int code) { return vscanner::ErrorDescription(code); }

// The helper's bool becomes 1 or 0 for C callers.
int jz_scanner_log_is_enable(int level) { return vscanner::LogEnabled(level) ? 1 : 0; }

void jz_scanner_log(const char* text) {
    // A null text is dropped rather than passed to the writer.
    if (text) vscanner::LogWrite(text);
}

}  // extern "C"
