// What each sane_jzsane_* entry point does; the exported boundary only
// forwards here and keeps exceptions from leaving the library.
#pragma once

#include "jzsane.h"

namespace jzsane {

// Both init forms create the context on first use and write JZSANE_VERSION_CODE when version_code
// is not null. init_ex also registers the event callback, and whether one is registered changes
// what open_device_by_name builds.
int backend_init(SANE_Int* version_code, SANE_Auth_Callback authorize);
int backend_init_ex(SANE_Int* version_code, sane_event_callback callback, void* param);
void backend_exit();

// The returned list stays valid until the next call, which frees it first. A null device_list
// gives SANE_STATUS_INVAL.
int get_devices(const SANE_Device*** device_list, SANE_Bool local_only);

int open_device_by_name(SANE_String_Const name, SANE_Handle* handle);
int close_device(SANE_Handle handle);
const SANE_Option_Descriptor* get_option_descriptor(SANE_Handle handle, SANE_Int option);
int control_option(SANE_Handle handle, SANE_Int option, SANE_Action action, void* value,
                   SANE_Int* info);
int get_parameters(SANE_Handle handle, SANE_Parameters* params);
int start_scan(SANE_Handle handle);
int read_image(SANE_Handle handle, SANE_Byte* data, SANE_Int max_length, SANE_Int* length);
int cancel_scan(SANE_Handle handle);
int set_io_mode(SANE_Handle handle, SANE_Bool non_blocking);
int io_control(SANE_Handle handle, unsigned int code, void* data, unsigned int* len);
SANE_String_Const status_name(int status);
SANE_String_Const status_description(int status);

}  // namespace jzsane
