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
    JZ_SCANNER_ERR_ACCESS_DENIED = 0x103,        // authorisation required / option locked
    JZ_SCANNER_ERR_IO_PENDING = 0x104,
    JZ_SCANNER_ERR_RELOAD_IMAGE_PARAM = 0x105,  // value adjusted and written back
    JZ_SCANNER_ERR_RELOAD_OPT_PARAM = 0x106,    // other options' values changed
    JZ_SCANNER_ERR_NO_DATA = 0x10A,             // end of the image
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
    JZ_SCANNER_EVENT_NEED_AUTH = 3,       // data: jz_scanner_auth_request
    JZ_SCANNER_EVENT_DEVICE_ARRIVED = 4,  // data: jz_scanner_device_event
    JZ_SCANNER_EVENT_DEVICE_LEFT = 5,     // data: jz_scanner_device_event
    JZ_SCANNER_EVENT_STATUS = 6,          // data: text
    JZ_SCANNER_EVENT_ERROR = 7,           // data: text; *len non-zero: flag
    JZ_SCANNER_EVENT_WORKING = 8,         // data: text
    JZ_SCANNER_EVENT_SHEET_FED = 9,       // no data: one more sheet went through the feeder
    JZ_SCANNER_EVENT_IMAGE_OK = 10,       // data: jz_scanner_image
    JZ_SCANNER_EVENT_SCAN_FINISHED = 11,  // data: text; *len: flag (non-zero after a fault)
    JZ_SCANNER_EVENT_ABOUT_INFORMATION = 12,
    JZ_SCANNER_EVENT_SCANNER_CLOSED = 13,
};

// Control codes of jz_scanner_control. Unknown codes answer 0xDE01.
enum {
    // data: jz_scanner_option_status_notice, len null. Sent when an option changes activity.
    JZ_SCANNER_CONTROL_OPTION_STATUS_NOTICE = 0x10000001,
    // data: jz_scanner_image_format (16 bytes); *len 16.
    JZ_SCANNER_CONTROL_GET_IMAGE_FORMAT = 0x0C0DE116,
    JZ_SCANNER_CONTROL_SET_IMAGE_FORMAT = 0x0C0DE117,
    // data: int32 minutes before the device powers off, 0 (never) or 5.
    JZ_SCANNER_CONTROL_GET_POWER_OFF_TIME = 0x0C0DE118,
    JZ_SCANNER_CONTROL_SET_POWER_OFF_TIME = 0x0C0DE119,
    // Read-only texts, two calls: data null -> 258 and *len = length with the zero; then the text.
    JZ_SCANNER_CONTROL_GET_SERIAL_NUMBER = 0x0C0DE11B,
    JZ_SCANNER_CONTROL_GET_FIRMWARE_VERSION = 0x0C0DE11C,
    JZ_SCANNER_CONTROL_GET_DRIVER_VERSION = 0x0C0DE11D,
    JZ_SCANNER_CONTROL_GET_ROLLER_COUNT = 0x0C0DE11E,
    // data: int32, 1 when the feeder holds paper, else 0.
    JZ_SCANNER_CONTROL_GET_PAPER_READY = 0x0C0DE121,
    // data: int32 power-saving level 0..7 (default 4).
    JZ_SCANNER_CONTROL_SET_SLEEP_LEVEL = 0x0C0DE122,
    JZ_SCANNER_CONTROL_GET_SLEEP_LEVEL = 0x0C0DE123,
    // data: int32 flag: start scanning as soon as paper is put into the feeder.
    JZ_SCANNER_CONTROL_GET_PAPER_TRIGGER = 0x0C0DE124,
    JZ_SCANNER_CONTROL_SET_PAPER_TRIGGER = 0x0C0DE125,
    // data: int32 flag: quiet (slow, low-noise) feeding.
    JZ_SCANNER_CONTROL_GET_QUIET_MODE = 0x0C0DE126,
    JZ_SCANNER_CONTROL_SET_QUIET_MODE = 0x0C0DE127,
    // data: JZ_SCANNER_TONE_CURVE_SIZE bytes; *len in/out.
    JZ_SCANNER_CONTROL_GET_TONE_CURVE = 0x0C0DE128,
    JZ_SCANNER_CONTROL_SET_TONE_CURVE = 0x0C0DE129,
    // data: paper name text; *len out: width mm in the low 16 bits, height mm in the high 16.
    JZ_SCANNER_CONTROL_GET_PAPER_SIZE = 0x0C0DE12B,
    // data: jz_scanner_convert_request, len null; result released with the next code.
    JZ_SCANNER_CONTROL_CONVERT_IMAGE = 0x0C0DE12D,
    // data: the result pointer of a conversion; *len its length.
    JZ_SCANNER_CONTROL_FREE_CONVERTED = 0x0C0DE12E,
};

// Image format block of JZ_SCANNER_CONTROL_GET/SET_IMAGE_FORMAT.
typedef struct jz_scanner_image_format {
    int32_t format;  // 2 bitmap (default), 0 raw rows, 4 JPEG
    int32_t reserved;
    int32_t compression;  // 0 none, 5 CCITT group 4
    int32_t option;
} jz_scanner_image_format;

// Conversion request: a 1-bit rendering of a bitmap file. dst_compression 5
// gives a TIFF file with CCITT group 4 compression, anything else a 1-bit BMP
// file. The result is malloc'ed by the driver and must be handed back with
// JZ_SCANNER_CONTROL_FREE_CONVERTED.
typedef struct jz_scanner_convert_request {
    int32_t src_format;  // 2: bitmap
    int32_t reserved1;
    int32_t src_compression;  // 0
    int32_t reserved2;
    int32_t src_is_file;  // 1: path names the source file
    const char* path;
    uint32_t path_length;
    int32_t dst_format;  // 2: bitmap
    int32_t reserved3;
    int32_t dst_compression;  // 5: CCITT group 4
    int32_t dst_option1;
    int32_t dst_option2;
    uint8_t* result;         // out
    uint32_t result_length;  // out
} jz_scanner_convert_request;

// Tone curve block: a zero word, four point counts, four curves of up to four
// (input, output) byte pairs, then three 256-byte output tables (red or grey,
// green, blue) at offsets 40, 296 and 552.
#define JZ_SCANNER_TONE_CURVE_SIZE 808

// One master of an option status notice.
typedef struct jz_scanner_option_master {
    int32_t option;
    void* value;  // text, one byte (bool), int32 (int) or double, by the master's type
} jz_scanner_option_master;

// Option status notice: the dependent option, whether it became active, and
// its masters' current values.
typedef struct jz_scanner_option_status_notice {
    int32_t option;
    int32_t active;
    int32_t count;
    jz_scanner_option_master masters[1];  // count entries
} jz_scanner_option_status_notice;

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
    int32_t format;  // 0 grey (also 1-bit), 1 RGB
    int32_t last_frame;
    int32_t bytes_per_line;
    int32_t pixels_per_line;
    int32_t lines;
    int32_t depth;  // 1 or 8; 1-bit rows: bit 1 black, 0 white (SANE's lineart), high bit first
    uint8_t reserved[8];
    uint8_t* data;  // lines * bytes_per_line bytes, top row first
} jz_scanner_image;

JZ_SCANNER_API int jz_scanner_set_sane_info(const char* backend_name, const char* version);
JZ_SCANNER_API int jz_scanner_initialize(jz_scanner_callback callback, void* reserved);
// Returns once every thread the driver started has ended: the host may unload
// the library right after.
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
// Returns once the scan has ended (a bounded wait), so that the next start or
// set is accepted; called from inside an event delivery it only asks the scan
// to stop. Reads pending on other threads return at once.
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
