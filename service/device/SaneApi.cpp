/*
 * Binds the SaneApi interface to the linked jzsane backend: each override passes its arguments
 * unchanged to the matching sane_jzsane_ function and returns that function's result.
 */
#include "device/SaneApi.h"

namespace {

class LinkedBackend : public SaneApi {
  public:
    SANE_Status Init(sane_event_callback callback, void* param) override {
        SANE_Int version = 0;
        // The backend's version number is read into a local and dropped, so callers see only the
        // status.
        return sane_jzsane_init_ex(&version, callback, param);
    }
    void Exit() override { sane_jzsane_exit(); }
    SANE_Status GetDevices(const SANE_Device*** list, SANE_Bool local_only) override {
        return sane_jzsane_get_devices(list, local_only);
    }
    SANE_Status Open(const char* name, SANE_Handle* handle) override {
        return sane_jzsane_open(name, handle);
    }
    void Close(SANE_Handle handle) override { sane_jzsane_close(handle); }
    const SANE_Option_Descriptor* GetOptionDescriptor(SANE_Handle handle,
                                                      SANE_Int option) override {
        return sane_jzsane_get_option_descriptor(handle, option);
    }
    SANE_Status ControlOption(SANE_Handle handle, SANE_Int option, SANE_Action action, void* value,
                              SANE_Int* info) override {
        return sane_jzsane_control_option(handle, option, action, value, info);
    }
    SANE_Status Start(SANE_Handle handle) override { return sane_jzsane_start(handle); }
    void Cancel(SANE_Handle handle) override { sane_jzsane_cancel(handle); }
};

}  // namespace

// The backend is a function-local static built on the first call, so every caller shares one
// instance, and C++11 makes that first construction thread-safe.
SaneApi& LinkedSaneBackend() {
    static LinkedBackend backend;
    return backend;
}
