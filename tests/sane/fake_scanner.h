// A scriptable stand-in for the driver library, for unit tests of the
// backend: tests describe settings as JSON, choose answers, and read back the
// calls the backend made.
#pragma once

#include <scanner.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fake_scanner {

struct set_call {
    int option;
    bool null_value;
    std::vector<uint8_t> bytes;  // the value as passed, `length` bytes
    unsigned int length;
};

struct notice_copy {
    int option;
    int active;
    std::vector<int> masters;
};

struct State {
    jz_scanner_callback callback = nullptr;
    std::string backend_name;
    std::string version_text;
    int initialize_calls = 0;
    int uninitialize_calls = 0;

    std::vector<jz_scanner_device> devices;
    int enum_second_result = JZ_SCANNER_OK;

    std::deque<int> open_results;  // consumed per open; empty: success
    std::string auth_resource = "needs-login";
    uintptr_t next_handle = 0x1000;
    int open_calls = 0;
    std::vector<SCANNERHANDLE> closed;
    int close_result = JZ_SCANNER_OK;

    std::map<int, std::string> options;  // JSON text per option number
    int option_count = 1;                // the count reported for option 0
    // Answer to a set; may rewrite the value in place or change `options`.
    std::function<int(int option, void* value, unsigned int length)> on_set;
    std::vector<set_call> sets;

    int control_result = JZ_SCANNER_OK;
    // Answers control codes other than the status notice when set.
    std::function<int(unsigned int code, void* data, unsigned int* len)> on_control;
    std::vector<unsigned int> control_codes;
    std::vector<notice_copy> notices;

    std::vector<SCANNERHANDLE> started;
    std::vector<int> start_counts;
    int start_result = JZ_SCANNER_OK;
    int stop_result = JZ_SCANNER_OK;
    std::vector<uint8_t> image;  // served by read_img_data
    size_t image_offset = 0;

    std::vector<std::string> log;
};

State& state();
void reset();
// Raises a driver event the way the driver's own threads would.
int raise(SCANNERHANDLE handle, int event, void* data, unsigned int* len);

}  // namespace fake_scanner
