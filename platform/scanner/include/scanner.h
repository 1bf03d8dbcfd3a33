// The scanner driver library contract: what the SANE backend calls and what it
// relies on. A real driver and our virtual one both implement it; the backend
// is the only caller.
//
// Results are driver codes: 0 success, otherwise one of JZ_SCANNER_ERR_*.
// Events reach the host through the callback given to jz_scanner_initialize,
// on the driver's own threads, one at a time.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define JZ_SCANNER_API __attribute__((visibility("default")))
#else
#define JZ_SCANNER_API
#endif

typedef void* SCANNERHANDLE;

// Driver result codes.
enum {
    JZ_SCANNER_OK = 0,
    JZ_SCANNER_ERR_INVALID_PARAMETER = 0x100,
    JZ_SCANNER_ERR_INSUFFICIENT_MEMORY = 0x102,  // also: "buffer too small, length given"
    JZ_SCANNER_ERR_ACCESS_DENIED = 0x103,         // authorisation required / option locked
    JZ_SCANNER_ERR_IO_PENDING = 0x104,
    JZ_SCANNER_ERR_RELOAD_IMAGE_PARAM = 0x105,    // value adjusted and written back
    JZ_SCANNER_ERR_RELOAD_OPT_PARAM = 0x106,      // other options' values changed
    JZ_SCANNER_ERR_NO_DATA = 0x10A,               // end of the image
    JZ_SCANNER_ERR_OUT_OF_RANGE = 0x10C,
    JZ_SCANNER_ERR_IO = 0x10D,
    JZ_SCANNER_ERR_TIMEOUT = 0x10E,
    JZ_SCANNER_ERR_DEVICE_NOT_SUPPORT = 0xDE01,
    JZ_SCANNER_ERR_DEVICE_BUSY = 0xDE02,
    JZ_SCANNER_ERR_DEVICE_COVER_OPENNED = 0xDE06,
    JZ_SCANNER_ERR_DEVICE_NO_PAPER = 0xDE07,
    JZ_SCANNER_ERR_DEVICE_PAPER_JAMMED = 0xDE0A,
    JZ_SCANNER_ERR_DEVICE_DOUBLE_FEEDING = 0xDE0B,
};

// Event codes passed to the callback.
enum {
    JZ_SCANNER_EVENT_NONE = 0,
    JZ_SCANNER_EVENT_SUPPORT_ASYNC_IO = 1,  // host answers 0 when it takes pages as events
    JZ_SCANNER_EVENT_IS_MEMORY_ENOUGH = 2,
    JZ_SCANNER_EVENT_NEED_AUTH = 3,         // data: jz_scanner_auth_request
    JZ_SCANNER_EVENT_DEVICE_ARRIVED = 4,    // data: jz_scanner_device_event
    JZ_SCANNER_EVENT_DEVICE_LEFT = 5,       // data: jz_scanner_device_event
    JZ_SCANNER_EVENT_STATUS = 6,            // data: text
    JZ_SCANNER_EVENT_ERROR = 7,             // data: text; *len non-zero: flag
    JZ_SCANNER_EVENT_WORKING = 8,           // data: text
    JZ_SCANNER_EVENT_IMAGE_OK = 10,         // data: jz_scanner_image
    JZ_SCANNER_EVENT_SCAN_FINISHED = 11,    // data: text; *len: flag (non-zero after a fault)
    JZ_SCANNER_EVENT_ABOUT_INFORMATION = 12,
    JZ_SCANNER_EVENT_SCANNER_CLOSED = 13,
};

// Control codes of jz_scanner_control used by the backend itself.
enum {
    JZ_SCANNER_CONTROL_OPTION_STATUS_NOTICE = 0x10000001,
};

typedef int (*jz_scanner_callback)(SCANNERHANDLE handle, int event, void* data, unsigned int* len,
                                   void* param);

// Enumeration record: 1028 bytes.
typedef struct jz_scanner_device {
    uint16_t vid;
    uint16_t pid;
    char name[256];
    char vendor[256];
    char model[256];
    char type[256];
} jz_scanner_device;

// Payload of DEVICE_ARRIVED / DEVICE_LEFT: the SANE_Device layout.
typedef struct jz_scanner_device_event {
    const char* name;
    const char* vendor;
    const char* model;
    const char* type;
} jz_scanner_device_event;

// Payload of NEED_AUTH.
typedef struct jz_scanner_auth_request {
    const char* resource;
    char user_name[256];
    char password[256];
    char reserved[256];
} jz_scanner_auth_request;

// Payload of IMAGE_OK; the first 24 bytes have the SANE_Parameters layout.
typedef struct jz_scanner_image {
    int32_t format;          // 0 grey (also 1-bit), 1 RGB
    int32_t last_frame;
    int32_t bytes_per_line;
    int32_t pixels_per_line;
    int32_t lines;
    int32_t depth;           // 1 or 8
    uint8_t reserved[8];
    uint8_t* data;           // lines * bytes_per_line bytes, top row first
} jz_scanner_image;

JZ_SCANNER_API int jz_scanner_set_sane_info(const char* backend_name, const char* version);
JZ_SCANNER_API int jz_scanner_initialize(jz_scanner_callback callback, void* reserved);
JZ_SCANNER_API int jz_scanner_uninitialize(void);
// array null: 258 and *count = number of devices (or 0 and *count = 0).
JZ_SCANNER_API int jz_scanner_enum(jz_scanner_device* array, int* count, int local_only);
// resource: 128 bytes, filled when 259 (authorisation required) is returned.
JZ_SCANNER_API int jz_scanner_open(SCANNERHANDLE* handle, const char* name, int shared,
                                   const char* user, const char* password, void* reserved,
                                   char* resource);
JZ_SCANNER_API int jz_scanner_close(SCANNERHANDLE handle, int force);
// option 0 with a null buffer: the option count in *len. Others: buffer null ->
// 258 and the needed length; buffer given -> 0 and the option's JSON text.
JZ_SCANNER_API int jz_scanner_get_parameter(SCANNERHANDLE handle, int option, char* buffer,
                                            unsigned int* len);
JZ_SCANNER_API int jz_scanner_set_parameter(SCANNERHANDLE handle, int option, void* value,
                                            unsigned int len);
JZ_SCANNER_API int jz_scanner_start(SCANNERHANDLE handle, void* reserved, int count);
JZ_SCANNER_API int jz_scanner_stop(SCANNERHANDLE handle);
// params: 24 bytes in the SANE_Parameters layout.
JZ_SCANNER_API int jz_scanner_get_img_info(SCANNERHANDLE handle, void* params, unsigned int size);
JZ_SCANNER_API int jz_scanner_read_img_data(SCANNERHANDLE handle, void* buffer, unsigned int* len);
JZ_SCANNER_API int jz_scanner_control(SCANNERHANDLE handle, unsigned int code, void* data,
                                      unsigned int* len);
JZ_SCANNER_API const char* jz_scanner_err_name(int code);
JZ_SCANNER_API const char* jz_scanner_err_description(int code);
// level: 0 calls and values, 1 information, 2 warnings, 3 errors.
JZ_SCANNER_API int jz_scanner_log_is_enable(int level);
JZ_SCANNER_API void jz_scanner_log(const char* text);

#ifdef __cplusplus
}
#endif
