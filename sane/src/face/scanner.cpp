/*
 * Binds one device, found by its vendor and product id, to the host's scanner interface. The
 * constructor opens the device, binds its options and only then registers it with the dispatch
 * table, so driver events reach handle_event only once the object is fully built. Those events
 * become queued pages and event codes, or posts to a progress window when one is open. The host
 * drives start and stop, waits on the page queue through step, and opens settings and progress
 * windows whose notifications feed the same event queue. The destructor unregisters before closing
 * windows, so no event arrives during teardown.
 */
#include "scanner.h"

#include <scanner.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "backend_context.h"
#include "dialog_library.h"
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
    // The first call passes no buffer and asks only for the count; insufficient memory is accepted
    // as the normal answer to that.
    int code = jz_scanner_enum(nullptr, &count, 1);
    if (code != JZ_SCANNER_OK && code != JZ_SCANNER_ERR_INSUFFICIENT_MEMORY) return {};
    if (count <= 0) return {};
    // One record more than counted, for a device that arrives in between.
    std::vector<jz_scanner_device> devices(static_cast<size_t>(count) + 1);
    // The second call gets the capacity in count and returns the number filled, which the loop
    // still bounds by the vector's size.
    count = static_cast<int>(devices.size());
    if (jz_scanner_enum(devices.data(), &count, 1) != JZ_SCANNER_OK) return {};
    for (int i = 0; i < count && i < static_cast<int>(devices.size()); ++i) {
        const jz_scanner_device& device = devices[static_cast<size_t>(i)];
        // Example: id 0x12340056 matches vid 0x1234 and pid 0x0056.
        if (device.vid == (id >> 16) && device.pid == (id & 0xFFFF)) {
            // The name field need not end in a zero, so its length is bounded by the field's size.
            return std::string(device.name, strnlen(device.name, sizeof device.name));
        }
    }
    return {};
}

scanner::scanner(uint32_t id)
    : id_(id), image_folder_(image_folder()), settings_folder_(settings_folder()) {
    open();
}

scanner::~scanner() {
    dispatch_remove(this);
    close_windows();
}

void scanner::open() {
    const std::string name = device_name_for_id(id_);
    // On either failure options_ still gets an object without a handle, so the option id calls
    // work, and handle_ stays null, so device_open is false.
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
        // Settings saved under this device name are loaded before any window or event can use
        // them.
        options_->settings().load_file(settings_folder_ + path_component(name_));
    }
    dispatch_add(handle_, this);
}

int scanner::handle_event(int event, void* data, unsigned int* len) {
    switch (event) {
        case SANE_EVENT_WORKING:
            // Progress goes to the window when there is one; only without it does the host see
            // kEventWorking.
            if (!post_progress(JZSANE_UI_POST_WORKING)) event_queue_.push(kEventWorking);
            break;
        case kEventSheet:
            // A new sheet is only shown in the window, never queued.
            post_progress(JZSANE_UI_POST_SHEET);
            break;
        case SANE_EVENT_IMAGE_OK: {
            if (!data) break;
            char name[32];
            // The counter is incremented first, so the first page is img_00001.bmp; being atomic,
            // it gives distinct names across driver threads.
            std::snprintf(name, sizeof name, "img_%05u.bmp", ++image_counter_);
            page_layout layout;
            {
                std::lock_guard<std::mutex> lock(layout_lock_);
                // The layout is copied under its lock because start and the host's setters change
                // it from another thread.
                layout = layout_;
            }
            // The resolution is read as each page arrives, not at start.
            layout.resolution = options_->resolution();
            auto* img = new scanned_img(*static_cast<const sane_image*>(data), handle_, layout,
                                        image_folder_ + name);
            // A page that could not be stored is released here and never reaches the host; the
            // image post is made either way.
            if (img->data_size() != 0) {
                img_queue_.push(img);
            } else {
                img->release();
            }
            post_progress(JZSANE_UI_POST_IMAGE);
            break;
        }
        case SANE_EVENT_SCAN_FINISHED:
            // The progress window shows the end and reports it itself.
            if (!post_progress(JZSANE_UI_POST_FINISHED, static_cast<const char*>(data),
                               len && *len != 0, true)) {
                // The event's data is the finishing text and the flag says a length came with it;
                // the queue gets kEventFinished only when no window took the post.
                event_queue_.push(kEventFinished);
            }
            break;
        default:
            break;
    }
    return 0;
}

bool scanner::device_open() const {
    const BackendContext* context = current_context();
    // A null handle, a missing context or a context that no longer lists this driver handle all
    // count as closed.
    return handle_ && context && context->devices.find(driver_handle(handle_));
}

int scanner::start() {
    if (!device_open()) return kDeviceClosed;
    int result = sane_jzsane_start(handle_);
    // A feeder that ran empty after a good scan often reports so once more
    // before the next sheets are seen.
    if (result == SANE_STATUS_NO_DOCS && last_start_ == SANE_STATUS_GOOD) {
        // Only one retry is made, and only after a good start; last_start_ is updated at the end,
        // so the next call sees this result.
        result = sane_jzsane_start(handle_);
    }
    if (result == SANE_STATUS_GOOD) {
        // A progress window created earlier but hidden is shown once the scan has started.
        if (progress_window_ && !ui_->visible(progress_window_)) ui_->show(progress_window_);
        image_format_block block;
        unsigned int length = sizeof block;
        const bool read = sane_jzsane_io_control(handle_, JZ_SCANNER_CONTROL_GET_IMAGE_FORMAT,
                                                 &block, &length) == SANE_STATUS_GOOD;
        std::lock_guard<std::mutex> lock(layout_lock_);
        if (read) {
            // The driver's block replaces the format, but the compression keeps the host's choice
            // from set_format_words.
            block.compression = layout_.format.compression;
            layout_.format = block;
        } else {
            // Without the driver's block, pages are stored as bitmaps and the other format words
            // are left unchanged.
            layout_.format.format = kFormatBitmap;
        }
    }
    if (result != SANE_STATUS_GOOD) {
        // A failed start is shown in the progress window with its description; window_event then
        // lets that window's close end it instead of queuing an event.
        post_progress(JZSANE_UI_POST_FINISHED, jz_scanner_err_description(result), 1);
    }
    last_start_ = result;
    return driver_code_from_status(result);
}

int scanner::stop() {
    // Stop always answers 0, whether or not the device was open.
    if (device_open()) jz_scanner_stop(driver_handle(handle_));
    return 0;
}

void scanner::step() {
    // One turn of the image wait: the dialog library processes its messages, then the thread
    // sleeps 10 ms.
    if (ui_) ui_->pump();
    std::this_thread::sleep_for(kWaitStep);
}

bool scanner::peek_image(scan_img_params* params, uint64_t* size) {
    // The first page stays queued; its parameters and size are read under the queue's lock.
    return img_queue_.peek([&](IScanImg* img) {
        if (params) img->parameters(params);
        if (size) *size = img->data_size();
    });
}

bool scanner::paper_ready() {
    if (!device_open()) return false;
    // Paper counts as ready only when the query succeeds and reports exactly 1.
    int32_t value = 0;
    unsigned int length = sizeof value;
    return sane_jzsane_io_control(handle_, JZ_SCANNER_CONTROL_GET_PAPER_READY, &value, &length) ==
               SANE_STATUS_GOOD &&
           value == 1;
}

int scanner::convert_request(void* block) {
    if (!device_open()) return SANE_STATUS_INVAL;
    // The host's block goes to the driver as given; release_converted hands its result back to the
    // driver.
    return sane_jzsane_io_control(handle_, JZ_SCANNER_CONTROL_CONVERT_IMAGE, block, nullptr);
}

int scanner::release_converted(void* data, unsigned int length) {
    if (!device_open()) return SANE_STATUS_INVAL;
    return sane_jzsane_io_control(handle_, JZ_SCANNER_CONTROL_FREE_CONVERTED, data, &length);
}

// Windows need the dialog library and a display; without them the host is
// told that nothing was shown and the scan runs without progress display.
bool scanner::show_settings(void* parent, bool flag, bool with_progress) {
    // ui_ is set here from the dialog library and kept for later destroys and posts.
    if (!device_open() || !(ui_ = dialog_library())) return false;
    // An earlier settings window, with any progress window it owns, is destroyed first.
    destroy_settings();
    const jzsane_ui_settings_hooks hooks = {record_setting, clear_settings, this};
    settings_window_ = ui_->create_settings(parent, &sane_api(), handle_, flag, name_.c_str(),
                                            &hooks, window_event, this);
    if (!settings_window_) return false;
    if (with_progress) {
        destroy_progress();
        void* progress = ui_->create_progress(ui_->window_of(settings_window_), window_event, this);
        std::lock_guard<std::mutex> lock(windows_lock_);
        // The progress window is published under the window lock because driver threads post to
        // it; marking it as the settings window's child makes destroy_settings remove it first.
        progress_window_ = progress;
        progress_in_settings_ = true;
    }
    ui_->show(settings_window_);
    return true;
}

bool scanner::show_progress(void* parent) {
    if (!(ui_ = dialog_library())) return false;
    destroy_progress();
    // The progress window sits in the settings window only while that one is visible; otherwise
    // the host's parent is used.
    const bool in_settings = settings_window_ && ui_->visible(settings_window_);
    void* progress = ui_->create_progress(in_settings ? ui_->window_of(settings_window_) : parent,
                                          window_event, this);
    if (!progress) return false;
    {
        std::lock_guard<std::mutex> lock(windows_lock_);
        progress_window_ = progress;
        progress_in_settings_ = in_settings;
    }
    ui_->show(progress);
    return true;
}

void scanner::close_windows() {
    destroy_progress();
    destroy_settings();
}

void scanner::destroy_progress() {
    void* progress = nullptr;
    bool finish_unreported = false;
    {
        std::lock_guard<std::mutex> lock(windows_lock_);
        // Swapping under the lock takes the window and its unreported finish out of the event
        // threads' reach before the window is destroyed outside the lock.
        std::swap(progress, progress_window_);
        std::swap(finish_unreported, finish_in_window_);
        progress_in_settings_ = false;
    }
    if (!progress) return;
    ui_->destroy(progress);
    // A window closed before it reported the end of the scan leaves that to the queue.
    if (finish_unreported) event_queue_.push(kEventFinished);
}

void scanner::destroy_settings() {
    if (!settings_window_) return;
    // A progress window owned by the settings window goes first.
    if (progress_in_settings_) destroy_progress();
    ui_->destroy(settings_window_);
    // Clearing the pointer makes a second destroy a no-op.
    settings_window_ = nullptr;
}

bool scanner::post_progress(unsigned int message, const char* text, int flag, bool scan_end) {
    std::lock_guard<std::mutex> lock(windows_lock_);
    // Holding the lock keeps destroy_progress from taking the window in the middle of a post.
    if (!progress_window_ || !ui_->post(progress_window_, message, text, flag)) return false;
    // The flag is set only when the window accepted the end, so destroy_progress knows whether to
    // queue it.
    if (scan_end) finish_in_window_ = true;
    return true;
}

void scanner::window_event(int event, void* dialog, void* param) {
    auto* self = static_cast<scanner*>(param);
    // The window's own report of the end clears the flag, so destroying the window later does not
    // queue the end a second time.
    if (event == kEventFinished && dialog == self->progress_window_)
        self->finish_in_window_ = false;
    // After a failed start the progress window only showed why; its close ends it.
    if (dialog == self->progress_window_ && self->last_start_ != SANE_STATUS_GOOD) {
        self->destroy_progress();
        return;
    }
    // Every other notification, including those from the settings window, goes to the host's event
    // queue.
    self->event_queue_.push(event);
}

void scanner::record_setting(void* param, int option, const void* value, unsigned int length) {
    // The settings window's hooks record each changed value into the device's settings store.
    static_cast<scanner*>(param)->options_->settings().record(option, value, length);
}

void scanner::clear_settings(void* param) {
    static_cast<scanner*>(param)->options_->settings().clear();
}

void scanner::set_header_mode(int mode) {
    // Modes outside kHeaderInfoOnly to kHeaderNone are ignored.
    if (mode < kHeaderInfoOnly || mode > kHeaderNone) return;
    std::lock_guard<std::mutex> lock(layout_lock_);
    layout_.header_mode = mode;
}

void scanner::set_format_words(int compression, int fourth) {
    std::lock_guard<std::mutex> lock(layout_lock_);
    // These apply to pages from later events; start keeps this compression when it reads the
    // driver's format.
    layout_.format.compression = compression;
    layout_.format.fourth = fourth;
}

int scanner::export_settings(char* buffer, unsigned int* length) {
    if (!length) return JZ_SCANNER_ERR_INVALID_PARAMETER;
    const std::string text = options_->settings().export_text();
    // A null buffer, or one that is too small, is only told the size.
    if (buffer && *length >= text.size() + 1) {
        std::memcpy(buffer, text.c_str(), text.size() + 1);
        return JZ_SCANNER_OK;
    }
    *length = static_cast<unsigned int>(text.size() + 4);
    return JZ_SCANNER_ERR_INSUFFICIENT_MEMORY;
}

int scanner::import_settings(const char* text) {
    // A null text is refused before the device state is checked.
    if (!text) return kSettingsUndecodable;
    if (!device_open()) return kDeviceClosed;
    // The text is applied through the options' access to the open device.
    return options_->settings().import_text(text, options_->access());
}

}  // namespace jzsane::face
