// The dialog library of the jzsane backend (libjzsane-dialogs.so): the settings
// window, its scan-area and tone-curve editors and the progress window, on
// GTK 3. The backend loads it with dlopen only when a window is first asked
// for, so hosts that show no window never load GTK.
//
// The dialogs reach the device only through the SANE entry points handed to
// them in a sane_api_table and through driver control codes, and report what
// the user does as event codes to their notification callback.
//
// Threads: every call except post() belongs to the thread that called start();
// post() may come from any thread, its message is handled on that thread the
// next time pump() runs.
#pragma once

#include <sane/sane.h>

#ifdef __cplusplus
extern "C" {
#endif

// The backend's entry points, in this order.
typedef struct sane_api_table {
    SANE_Status (*get_devices)(const SANE_Device*** device_list, SANE_Bool local_only);
    SANE_Status (*open)(SANE_String_Const name, SANE_Handle* handle);
    SANE_Status (*close)(SANE_Handle handle);
    const SANE_Option_Descriptor* (*get_option_descriptor)(SANE_Handle handle, SANE_Int option);
    SANE_Status (*control_option)(SANE_Handle handle, SANE_Int option, SANE_Action action,
                                  void* value, SANE_Int* info);
    SANE_Status (*get_parameters)(SANE_Handle handle, SANE_Parameters* params);
    SANE_Status (*start)(SANE_Handle handle);
    SANE_Status (*read)(SANE_Handle handle, SANE_Byte* data, SANE_Int max_length, SANE_Int* length);
    SANE_Status (*cancel)(SANE_Handle handle);
    SANE_Status (*set_io_mode)(SANE_Handle handle, SANE_Bool non_blocking);
    SANE_Status (*get_select_fd)(SANE_Handle handle, SANE_Int* fd);
    SANE_String_Const (*strstatus)(SANE_Status status);
    SANE_Status (*io_control)(SANE_Handle handle, unsigned int code, void* data, unsigned int* len);
} sane_api_table;

// Event codes the dialogs report.
enum {
    JZSANE_UI_WORKING = 8,
    JZSANE_UI_FINISHED = 11,
    JZSANE_UI_CANCEL_SCAN = 4096,
    JZSANE_UI_SETTINGS_OK = 4097,
    JZSANE_UI_SETTINGS_SCAN = 4098,
};

// Messages post() takes for a progress window.
enum {
    JZSANE_UI_POST_WORKING = 0x401,
    JZSANE_UI_POST_SHEET = 0x402,
    JZSANE_UI_POST_IMAGE = 0x403,
    JZSANE_UI_POST_FINISHED = 0x404,  // text (may be null) and flag (error)
};

typedef void (*jzsane_ui_notify)(int event, void* dialog, void* param);

// How the settings window tells its owner about the values the user set, so
// that the device's saved settings follow: record() gets the option and its
// value (a SANE word, or the text bytes of a string option); clear() is called
// when the user restored the device's defaults.
typedef struct jzsane_ui_settings_hooks {
    void (*record)(void* param, int option, const void* value, unsigned int length);
    void (*clear)(void* param);
    void* param;
} jzsane_ui_settings_hooks;

typedef struct jzsane_ui_functions {
    // Connects to the display once per process; false without one.
    bool (*start)(void);
    // owner: the host's GtkWindow, or null. Windows are created hidden.
    void* (*create_settings)(void* owner, const sane_api_table* api, SANE_Handle handle, int flag,
                             const char* device_name, const jzsane_ui_settings_hooks* hooks,
                             jzsane_ui_notify notify, void* param);
    void* (*create_progress)(void* owner, jzsane_ui_notify notify, void* param);
    // The dialog's GtkWindow, to own another dialog.
    void* (*window_of)(void* dialog);
    bool (*visible)(void* dialog);
    void (*show)(void* dialog);
    void (*destroy)(void* dialog);
    // False when the message cannot be queued.
    bool (*post)(void* dialog, unsigned int message, const char* text, int flag);
    // Handles the window events that are pending, without waiting.
    void (*pump)(void);
} jzsane_ui_functions;

#define JZSANE_UI_LIBRARY "libjzsane-dialogs.so"
#define JZSANE_UI_ENTRY "jzsane_ui_get_functions"
typedef const jzsane_ui_functions* (*jzsane_ui_get_functions_fn)(void);

#ifdef __cplusplus
}
#endif
