#include "scanner.h"

#include <scanner.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "backend_context.h"
#include "dispatch_table.h"
#include "face_folders.h"
#include "handle_fold.h"
#include "status_map.h"

namespace jzsane::face {
namespace {

constexpr auto kWaitStep = std::chrono::milliseconds(10);

}  // namespace

std::string device_name_for_id(uint32_t id) {
    int count = 0;
    int code = jz_scanner_enum(nullptr, &count, 1);
    if (code != JZ_SCANNER_OK && code != JZ_SCANNER_ERR_INSUFFICIENT_MEMORY) return {};
    if (count <= 0) return {};
    // One record more than counted, for a device that arrives in between.
    std::vector<jz_scanner_device> devices(static_cast<size_t>(count) + 1);
    count = static_cast<int>(devices.size());
    if (jz_scanner_enum(devices.data(), &count, 1) != JZ_SCANNER_OK) return {};
    for (int i = 0; i < count && i < static_cast<int>(devices.size()); ++i) {
        const jz_scanner_device& device = devices[static_cast<size_t>(i)];
        if (device.vid == (id >> 16) && device.pid == (id & 0xFFFF)) {
            return std::string(device.name, strnlen(device.name, sizeof device.name));
        }
    }
    return {};
}

scanner::scanner(uint32_t id)
    : id_(id), image_folder_(image_folder()), settings_folder_(settings_folder()) {
    open();
}

scanner::~scanner() { dispatch_remove(this); }

void scanner::open() {
    const std::string name = device_name_for_id(id_);
    if (name.empty()) {
        open_result_ = kDeviceNotFound;
        options_ = std::make_unique<device_options>(nullptr);
        return;
    }
    SANE_Handle handle = nullptr;
    open_result_ = sane_jzsane_open(name.c_str(), &handle);
    if (open_result_ != SANE_STATUS_GOOD) {
        options_ = std::make_unique<device_options>(nullptr);
        return;
    }
    handle_ = handle;
    name_ = name;
    // The binding is complete before the first event can reach this object.
    options_ = std::make_unique<device_options>(handle_);
    if (!settings_folder_.empty()) {
        options_->settings().load_file(settings_folder_ + path_component(name_));
    }
    dispatch_add(handle_, this);
}

int scanner::handle_event(int event, void* data, unsigned int* /*len*/) {
    switch (event) {
        case SANE_EVENT_WORKING:
            event_queue_.push(kEventWorking);
            break;
        case SANE_EVENT_IMAGE_OK: {
            if (!data) break;
            char name[32];
            std::snprintf(name, sizeof name, "img_%05u.bmp", ++image_counter_);
            page_layout layout;
            {
                std::lock_guard<std::mutex> lock(layout_lock_);
                layout = layout_;
            }
            layout.resolution = options_->resolution();
            auto* img = new scanned_img(*static_cast<const sane_image*>(data), handle_, layout,
                                        image_folder_ + name);
            if (img->data_size() != 0) {
                img_queue_.push(img);
            } else {
                img->release();
            }
            break;
        }
        case SANE_EVENT_SCAN_FINISHED:
            event_queue_.push(kEventFinished);
            break;
        default:
            break;
    }
    return 0;
}

bool scanner::device_open() const {
    const BackendContext* context = current_context();
    return handle_ && context && context->devices.find(driver_handle(handle_));
}

int scanner::start() {
    if (!device_open()) return kDeviceClosed;
    int result = sane_jzsane_start(handle_);
    // A feeder that ran empty after a good scan often reports so once more
    // before the next sheets are seen.
    if (result == SANE_STATUS_NO_DOCS && last_start_ == SANE_STATUS_GOOD) {
        result = sane_jzsane_start(handle_);
    }
    if (result == SANE_STATUS_GOOD) {
        image_format_block block;
        unsigned int length = sizeof block;
        const bool read = sane_jzsane_io_control(handle_, JZ_SCANNER_CONTROL_GET_IMAGE_FORMAT,
                                                 &block, &length) == SANE_STATUS_GOOD;
        std::lock_guard<std::mutex> lock(layout_lock_);
        if (read) {
            block.compression = layout_.format.compression;
            layout_.format = block;
        } else {
            layout_.format.format = kFormatBitmap;
        }
    }
    last_start_ = result;
    return driver_code_from_status(result);
}

int scanner::stop() {
    if (device_open()) jz_scanner_stop(driver_handle(handle_));
    return 0;
}

void scanner::step() { std::this_thread::sleep_for(kWaitStep); }

bool scanner::peek_image(scan_img_params* params, uint64_t* size) {
    return img_queue_.peek([&](IScanImg* img) {
        if (params) img->parameters(params);
        if (size) *size = img->data_size();
    });
}

bool scanner::paper_ready() {
    if (!device_open()) return false;
    int32_t value = 0;
    unsigned int length = sizeof value;
    return sane_jzsane_io_control(handle_, JZ_SCANNER_CONTROL_GET_PAPER_READY, &value, &length) ==
               SANE_STATUS_GOOD &&
           value == 1;
}

int scanner::convert_request(void* block) {
    if (!device_open()) return SANE_STATUS_INVAL;
    return sane_jzsane_io_control(handle_, JZ_SCANNER_CONTROL_CONVERT_IMAGE, block, nullptr);
}

int scanner::release_converted(void* data, unsigned int length) {
    if (!device_open()) return SANE_STATUS_INVAL;
    return sane_jzsane_io_control(handle_, JZ_SCANNER_CONTROL_FREE_CONVERTED, data, &length);
}

// Windows need the dialogs of a desktop session; without them the host is
// told that nothing was shown and the scan runs without progress display.
bool scanner::show_settings(void* /*parent*/, bool /*flag*/, bool /*with_progress*/) {
    return false;
}

bool scanner::show_progress(void* /*parent*/) { return false; }

void scanner::set_header_mode(int mode) {
    if (mode < kHeaderInfoOnly || mode > kHeaderNone) return;
    std::lock_guard<std::mutex> lock(layout_lock_);
    layout_.header_mode = mode;
}

void scanner::set_format_words(int compression, int fourth) {
    std::lock_guard<std::mutex> lock(layout_lock_);
    layout_.format.compression = compression;
    layout_.format.fourth = fourth;
}

int scanner::export_settings(char* buffer, unsigned int* length) {
    if (!length) return JZ_SCANNER_ERR_INVALID_PARAMETER;
    const std::string text = options_->settings().export_text();
    if (buffer && *length >= text.size() + 1) {
        std::memcpy(buffer, text.c_str(), text.size() + 1);
        return JZ_SCANNER_OK;
    }
    *length = static_cast<unsigned int>(text.size() + 4);
    return JZ_SCANNER_ERR_INSUFFICIENT_MEMORY;
}

int scanner::import_settings(const char* text) {
    if (!text) return kSettingsUndecodable;
    if (!device_open()) return kDeviceClosed;
    return options_->settings().import_text(text, options_->access());
}

}  // namespace jzsane::face
