// The loaded driver library's entry points. The library is loaded once, at the
// first call of any contract function, and stays loaded for the life of the
// process: drivers keep helper threads and callbacks that must not lose their
// code.
#pragma once

#include "scanner.h"

namespace scanner_selector {

struct DriverCalls {
    decltype(&jz_scanner_set_sane_info) set_sane_info;
    decltype(&jz_scanner_initialize) initialize;
    decltype(&jz_scanner_uninitialize) uninitialize;
    decltype(&jz_scanner_enum) enumerate;
    decltype(&jz_scanner_open) open;
    decltype(&jz_scanner_close) close;
    decltype(&jz_scanner_get_parameter) get_parameter;
    decltype(&jz_scanner_set_parameter) set_parameter;
    decltype(&jz_scanner_start) start;
    decltype(&jz_scanner_stop) stop;
    decltype(&jz_scanner_get_img_info) get_img_info;
    decltype(&jz_scanner_read_img_data) read_img_data;
    decltype(&jz_scanner_control) control;
    decltype(&jz_scanner_err_name) err_name;
    decltype(&jz_scanner_err_description) err_description;
    decltype(&jz_scanner_log_is_enable) log_is_enable;
    decltype(&jz_scanner_log) log;
};

// The chosen driver, or null when it could not be loaded (the reason went to
// standard error and the driver log once).
const DriverCalls* Driver();

}  // namespace scanner_selector
