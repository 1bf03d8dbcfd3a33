// The jzsane backend as its host sees it: the standard SANE 1.0 entry points
// under the backend name "jzsane", plus the extensions that let a host take
// pages as events instead of reading them with sane_jzsane_read.
//
// Ownership: descriptors stay valid until the device is closed, the device
// list until the next sane_jzsane_get_devices; the host copies what it keeps.
// Event payloads are valid only inside the callback.
//
// Threads: the entry points are called from one host thread at a time. The
// event callback runs on the driver's threads, one delivery at a time; it must
// not call sane_jzsane_init_ex or sane_jzsane_exit, nor open a device that
// needs authorisation (the delivery lock is not recursive).
#pragma once

#include <sane/sane.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define JZSANE_API __attribute__((visibility("default")))
#else
#define JZSANE_API
#endif

// Version code reported by init: major 1, minor 0, build 22218.
#define JZSANE_VERSION_CODE 0x010056CA

// Event codes passed to the event callback.
enum {
    SANE_EVENT_NONE = 0,
    SANE_EVENT_SUPPORT_ASYNC_IO = 1,  // answered by the backend, never forwarded
    SANE_EVENT_IS_MEMORY_ENOUGH = 2,
    SANE_EVENT_NEED_AUTH = 3,       // data: sane_auth_request
    SANE_EVENT_DEVICE_ARRIVED = 4,  // data: SANE_Device (first member: the name)
    SANE_EVENT_DEVICE_LEFT = 5,     // data: SANE_Device
    SANE_EVENT_STATUS = 6,          // data: text
    SANE_EVENT_ERROR = 7,           // data: text; *len non-zero: flag
    SANE_EVENT_WORKING = 8,         // data: text
    SANE_EVENT_IMAGE_OK = 10,       // data: sane_image
    SANE_EVENT_SCAN_FINISHED = 11,  // data: text; *len non-zero: the scan ended on a fault
    SANE_EVENT_ABOUT_INFORMATION = 12,
    SANE_EVENT_SCANNER_CLOSED = 13,
};

// Payload of SANE_EVENT_NEED_AUTH: the host fills user_name and password.
typedef struct sane_auth_request {
    const char* resource;
    char user_name[256];
    char password[256];
    char reserved[256];
} sane_auth_request;

// Payload of SANE_EVENT_IMAGE_OK, passed through from the driver untouched.
typedef struct sane_image {
    SANE_Parameters header;  // format 0 grey / 1 RGB, depth 1 or 8
    uint8_t reserved[8];
    SANE_Byte* data;  // header.lines * header.bytes_per_line bytes
} sane_image;

// handle: the host handle of the device that raised the event. The result is
// returned to the driver.
typedef int (*sane_event_callback)(SANE_Handle handle, int event, void* data, unsigned int* len,
                                   void* param);

JZSANE_API SANE_Status sane_jzsane_init(SANE_Int* version_code, SANE_Auth_Callback authorize);
// Like sane_jzsane_init, and registers the callback through which pages and
// device events arrive. param is handed back to every call of callback.
JZSANE_API SANE_Status sane_jzsane_init_ex(SANE_Int* version_code, sane_event_callback callback,
                                           void* param);
JZSANE_API void sane_jzsane_exit(void);
JZSANE_API SANE_Status sane_jzsane_get_devices(const SANE_Device*** device_list,
                                               SANE_Bool local_only);
JZSANE_API SANE_Status sane_jzsane_open(SANE_String_Const name, SANE_Handle* handle);
// Returns a status, unlike SANE's void sane_close; callers through SANE's
// void signature lose nothing.
JZSANE_API SANE_Status sane_jzsane_close(SANE_Handle handle);
JZSANE_API const SANE_Option_Descriptor* sane_jzsane_get_option_descriptor(SANE_Handle handle,
                                                                           SANE_Int option);
JZSANE_API SANE_Status sane_jzsane_control_option(SANE_Handle handle, SANE_Int option,
                                                  SANE_Action action, void* value, SANE_Int* info);
JZSANE_API SANE_Status sane_jzsane_get_parameters(SANE_Handle handle, SANE_Parameters* params);
JZSANE_API SANE_Status sane_jzsane_start(SANE_Handle handle);
JZSANE_API SANE_Status sane_jzsane_read(SANE_Handle handle, SANE_Byte* data, SANE_Int max_length,
                                        SANE_Int* length);
// Returns the driver's raw result of stopping, or GOOD for an unknown handle.
JZSANE_API SANE_Status sane_jzsane_cancel(SANE_Handle handle);
JZSANE_API SANE_Status sane_jzsane_set_io_mode(SANE_Handle handle, SANE_Bool non_blocking);
JZSANE_API SANE_Status sane_jzsane_get_select_fd(SANE_Handle handle, SANE_Int* fd);
// The status is handed to the driver's error names as it is.
JZSANE_API SANE_String_Const sane_jzsane_strstatus(SANE_Status status);
// Passes a driver control code through; the result is mapped to a status.
JZSANE_API SANE_Status sane_jzsane_io_control(SANE_Handle handle, unsigned int code, void* data,
                                              unsigned int* len);
// The driver's description of a status.
JZSANE_API SANE_String_Const sane_jzsane_err_desc(SANE_Status status);

#ifdef __cplusplus
}
#endif
