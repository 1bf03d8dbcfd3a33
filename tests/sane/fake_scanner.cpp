/*
 * Stands in for the scanner driver's C entry points for backend unit tests. Every function reads
 * or writes one process-wide State: tests call reset(), fill in devices, options, queued results
 * and hooks, then let the backend run. Each entry point appends what it was given to the vectors
 * in State, such as sets, started, closed, control codes, notices and log, and returns the
 * scripted answer. Events the driver would send are raised through raise(), which uses the
 * callback saved by initialize and cleared by uninitialize.
 */
#include "fake_scanner.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace fake_scanner {

// The object is allocated once and never freed.
State& state() {
    // Never destroyed, so the backend's unload hook still finds it at exit.
    static State* s = new State;
    return *s;
}

// Replaces every field with its default, including the callback and the image read offset.
void reset() { state() = State{}; }

// Returns -1 when no callback is registered, as before initialize or after uninitialize.
int raise(SCANNERHANDLE handle, int event, void* data, unsigned int* len) {
    return state().callback ? state().callback(handle, event, data, len, nullptr) : -1;
}

}  // namespace fake_scanner

using fake_scanner::state;

extern "C" {

int jz_scanner_set_sane_info(const char* backend_name, const char* version) {
    state().backend_name = backend_name;
    state().version_text = version;
    return 0;
}

int jz_scanner_initialize(jz_scanner_callback callback, void*) {
    state().callback = callback;
    ++state().initialize_calls;
    return 0;
}

int jz_scanner_uninitialize(void) {
    ++state().uninitialize_calls;
    state().callback = nullptr;
    return 0;
}

// The size query with a null array reports the device count and returns OK only when there are
// none. On the data call, a nonzero enum_second_result is returned first; otherwise at most *count
// devices are copied. For example, three devices and room for two gives two copied, count 2 and
// OK.
int jz_scanner_enum(jz_scanner_device* array, int* count, int) {
    const int n = static_cast<int>(state().devices.size());
    if (!array) {
        *count = n;
        return n == 0 ? JZ_SCANNER_OK : JZ_SCANNER_ERR_INSUFFICIENT_MEMORY;
    }
    if (state().enum_second_result != JZ_SCANNER_OK) return state().enum_second_result;
    const int filled = std::min(n, *count);
    std::copy_n(state().devices.begin(), filled, array);
    *count = filled;
    return JZ_SCANNER_OK;
}

// Each open takes the next queued result, and an empty queue means success. On ACCESS_DENIED,
// auth_resource is copied into the caller's buffer, truncated to 127 bytes.
int jz_scanner_open(SCANNERHANDLE* handle, const char*, int, const char*, const char*, void*,
                    char* resource) {
    ++state().open_calls;
    int result = JZ_SCANNER_OK;
    if (!state().open_results.empty()) {
        result = state().open_results.front();
        state().open_results.pop_front();
    }
    if (result == JZ_SCANNER_ERR_ACCESS_DENIED) {
        std::strncpy(resource, state().auth_resource.c_str(), 127);
    }
    if (result != JZ_SCANNER_OK) return result;
    *handle = reinterpret_cast<SCANNERHANDLE>(state().next_handle);
    return JZ_SCANNER_OK;
}

int jz_scanner_close(SCANNERHANDLE handle, int) {
    state().closed.push_back(handle);
    return state().close_result;
}

// Option 0 with a null buffer gives option_count. Otherwise the option's JSON is looked up, and an
// unknown number gives INVALID_PARAMETER. The text length plus one is reported in len both when
// the buffer is refused and after a copy.
int jz_scanner_get_parameter(SCANNERHANDLE, int option, char* buffer, unsigned int* len) {
    if (option == 0 && !buffer) {
        *len = static_cast<unsigned int>(state().option_count);
        return JZ_SCANNER_OK;
    }
    auto it = state().options.find(option);
    if (it == state().options.end()) return JZ_SCANNER_ERR_INVALID_PARAMETER;
    const unsigned int needed = static_cast<unsigned int>(it->second.size() + 1);
    if (!buffer || *len < needed - 1) {
        *len = needed;
        return JZ_SCANNER_ERR_INSUFFICIENT_MEMORY;
    }
    std::memcpy(buffer, it->second.c_str(), needed - 1);
    *len = needed;
    return JZ_SCANNER_OK;
}

// The value's bytes are copied before on_set runs, so the record keeps what the backend sent even
// if the hook rewrites it in place.
int jz_scanner_set_parameter(SCANNERHANDLE, int option, void* value, unsigned int len) {
    fake_scanner::set_call call{option, value == nullptr, {}, len};
    if (value) {
        const auto* bytes = static_cast<const uint8_t*>(value);
        call.bytes.assign(bytes, bytes + len);
    }
    state().sets.push_back(call);
    return state().on_set ? state().on_set(option, value, len) : JZ_SCANNER_OK;
}

int jz_scanner_start(SCANNERHANDLE handle, void*, int count) {
    state().started.push_back(handle);
    state().start_counts.push_back(count);
    return state().start_result;
}

int jz_scanner_stop(SCANNERHANDLE) { return state().stop_result; }

int jz_scanner_get_img_info(SCANNERHANDLE handle, void* params, unsigned int size) {
    if (!handle) return JZ_SCANNER_ERR_INVALID_PARAMETER;
    std::memset(params, 0, size);
    static_cast<int32_t*>(params)[2] = 8;
    return JZ_SCANNER_OK;
}

// Serves the image in chunks of at most *len bytes; a 10-byte image read 4 at a time gives 4, 4,
// 2, then NO_DATA with len 0. The offset moves back only on reset().
int jz_scanner_read_img_data(SCANNERHANDLE, void* buffer, unsigned int* len) {
    fake_scanner::State& s = state();
    const size_t left = s.image.size() - s.image_offset;
    if (left == 0) {
        *len = 0;
        return JZ_SCANNER_ERR_NO_DATA;
    }
    const size_t n = std::min<size_t>(left, *len);
    std::memcpy(buffer, s.image.data() + s.image_offset, n);
    s.image_offset += n;
    *len = static_cast<unsigned int>(n);
    return JZ_SCANNER_OK;
}

// Each code is logged. The status notice is copied into notices and answered with OK before any
// hook, so on_control never sees it.
int jz_scanner_control(SCANNERHANDLE, unsigned int code, void* data, unsigned int* len) {
    state().control_codes.push_back(code);
    if (code == JZ_SCANNER_CONTROL_OPTION_STATUS_NOTICE) {
        const auto* notice = static_cast<const jz_scanner_option_status_notice*>(data);
        // The masters array is read from its member offset within the notice, count entries long.
        const auto* masters = reinterpret_cast<const jz_scanner_option_master*>(
            reinterpret_cast<const char*>(notice) +
            offsetof(jz_scanner_option_status_notice, masters));
        fake_scanner::notice_copy copy{notice->option, notice->active, {}};
        for (int k = 0; k < notice->count; ++k) copy.masters.push_back(masters[k].option);
        state().notices.push_back(copy);
        return JZ_SCANNER_OK;
    }
    if (state().on_control) return state().on_control(code, data, len);
    return state().control_result;
}

const char* jz_scanner_err_name(int code) { return code == 0 ? "OK" : "other"; }

const char* jz_scanner_err_description(int code) {
    return code == JZ_SCANNER_ERR_DEVICE_NO_PAPER ? "no paper" : "other";
}

int jz_scanner_log_is_enable(int) { return 1; }

void jz_scanner_log(const char* text) { state().log.push_back(text); }

}  // extern "C"
