// The SANE backend entry points the host side calls, behind an interface so
// that commands and the page path can run against a fake device layer in
// tests and fuzzing. LinkedSaneBackend() is the real one (libsane-jzsane).
#pragma once

#include <sane/sane.h>

#include "jzsane.h"

class SaneApi {
  public:
    virtual ~SaneApi() = default;
    virtual SANE_Status Init(sane_event_callback callback, void* param) = 0;
    virtual void Exit() = 0;
    // The device list stays valid until the next call (backend-owned).
    virtual SANE_Status GetDevices(const SANE_Device*** list, SANE_Bool local_only) = 0;
    virtual SANE_Status Open(const char* name, SANE_Handle* handle) = 0;
    virtual void Close(SANE_Handle handle) = 0;
    virtual const SANE_Option_Descriptor* GetOptionDescriptor(SANE_Handle handle,
                                                              SANE_Int option) = 0;
    virtual SANE_Status ControlOption(SANE_Handle handle, SANE_Int option, SANE_Action action,
                                      void* value, SANE_Int* info) = 0;
    virtual SANE_Status Start(SANE_Handle handle) = 0;
    virtual void Cancel(SANE_Handle handle) = 0;
};

SaneApi& LinkedSaneBackend();

// An open device: the backend it came from and its handle.
struct SaneDevice {
    SaneApi* api = nullptr;
    SANE_Handle handle = nullptr;
};
