// What each sane_jzsane_* entry point does; the exported boundary only
// forwards here and keeps exceptions from leaving the library.
#pragma once

#include "jzsane.h"

namespace jzsane {

SANE_Status backend_init(SANE_Int* version_code, SANE_Auth_Callback authorize);
SANE_Status backend_init_ex(SANE_Int* version_code, sane_event_callback callback, void* param);
void backend_exit();

SANE_Status get_devices(const SANE_Device*** device_list, SANE_Bool local_only);

SANE_Status open_device_by_name(SANE_String_Const name, SANE_Handle* handle);
SANE_Status close_device(SANE_Handle handle);
const SANE_Option_Descriptor* get_option_descriptor(SANE_Handle handle, SANE_Int option);
SANE_Status control_option(SANE_Handle handle, SANE_Int option, SANE_Action action, void* value,
                           SANE_Int* info);
SANE_Status get_parameters(SANE_Handle handle, SANE_Parameters* params);
SANE_Status start_scan(SANE_Handle handle);
SANE_Status read_image(SANE_Handle handle, SANE_Byte* data, SANE_Int max_length, SANE_Int* length);
SANE_Status cancel_scan(SANE_Handle handle);
SANE_Status set_io_mode(SANE_Handle handle, SANE_Bool non_blocking);
SANE_Status io_control(SANE_Handle handle, unsigned int code, void* data, unsigned int* len);
SANE_String_Const status_name(SANE_Status status);
SANE_String_Const status_description(SANE_Status status);

}  // namespace jzsane
