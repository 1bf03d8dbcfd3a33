// One device held by the object face: opened at construction, its events
// turned into queued pages and event codes, started and stopped by the host.
//
// Threads: the host calls the interface from one thread. handle_event runs on
// the driver's threads (under the dispatch lock) and touches only the queues,
// the page counter, the page layout (under its own lock) and the progress
// window, which it only posts to (under the window lock).
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "device_options.h"
#include "jzsane_face.h"
#include "jzsane_ui.h"
#include "refer.h"
#include "safe_queue.h"
#include "scanned_img.h"
#include "wait_loop.h"

namespace jzsane::face {

inline constexpr int kDeviceNotFound = 0xDE00;
// What the backend answers for a handle it does not hold, as a driver code.
inline constexpr int kDeviceClosed = 0x100;

// The name of the first local device with that id (vendor id in the upper 16
// bits, product id in the lower); empty when none or the enumeration fails.
std::string device_name_for_id(uint32_t id);

class scanner final : public ISaneInvoker, public refer, private wait_hooks {
  public:
    explicit scanner(uint32_t id);

    // The SANE status of the open, or kDeviceNotFound.
    int open_result() const { return open_result_; }
    // A driver event for this device; always 0.
    int handle_event(int event, void* data, unsigned int* len);

    int add_ref() override { return refer::add_ref(); }
    int release() override { return refer::release(); }
    int start() override;
    int stop() override;
    int next_event() override { return event_queue_.pop(); }
    bool has_image(int timeout_ms) override { return wait_images(timeout_ms) > 0; }
    int wait_images(int timeout_ms) override { return wait_for_images(timeout_ms, *this); }
    IScanImg* take_image() override { return img_queue_.pop(); }
    bool peek_image(scan_img_params* params, uint64_t* size) override;
    bool is_online() override { return !device_name_for_id(id_).empty(); }
    bool paper_ready() override;
    bool option_info(int id, int* type, int* constraint, int* size) override {
        return device_open() && options_->info(id, type, constraint, size);
    }
    bool enumerate_values(int id, jzsane_value_callback callback, void* param) override {
        return device_open() && options_->enumerate(id, callback, param);
    }
    int set_value(int id, void* value) override {
        return device_open() ? options_->set(id, value) : kDeviceClosed;
    }
    int convert_request(void* block) override;
    int release_converted(void* data, unsigned int length) override;
#define JZSANE_TITLED_ID(name, ...) \
    int option_id_##name() override { return options_->titled_id(titled_slot::name); }
#define JZSANE_EXTRA_ID(name) \
    int option_id_##name() override { return options_->extra_id(extra_slot::name); }
#define JZSANE_CONTROL_ID(name) \
    int option_id_##name() override { return options_->control_id(control_slot::name); }
    JZSANE_TITLED_OPTIONS(JZSANE_TITLED_ID)
    JZSANE_EXTRA_OPTIONS(JZSANE_EXTRA_ID)
    JZSANE_DEVICE_CONTROLS(JZSANE_CONTROL_ID)
#undef JZSANE_TITLED_ID
#undef JZSANE_EXTRA_ID
#undef JZSANE_CONTROL_ID
    bool reserved_flag(int /*unused*/) override { return false; }
    bool show_settings(void* parent, bool flag, bool with_progress) override;
    bool show_progress(void* parent) override;
    void close_windows() override;
    bool ready() override { return true; }
    void set_header_mode(int mode) override;
    void set_format_words(int compression, int fourth) override;
    int export_settings(char* buffer, unsigned int* length) override;
    int import_settings(const char* text) override;

  private:
    ~scanner() override;
    void open();
    // Whether the backend still holds the device: uninitialize closes every
    // device while objects may live on, and calls must not bring the backend
    // back up for them.
    bool device_open() const;

    int image_count() override { return static_cast<int>(img_queue_.size()); }
    void step() override;
    void stop_scan() override { stop(); }

    // The windows' notifications, on the host thread.
    static void window_event(int event, void* dialog, void* param);
    static void record_setting(void* param, int option, const void* value, unsigned int length);
    static void clear_settings(void* param);
    void destroy_progress();
    void destroy_settings();
    // Posts to the progress window; false without one or when it cannot take
    // the message. scan_end: the driver's end of the scan, which the window
    // reports back once shown.
    bool post_progress(unsigned int message, const char* text = nullptr, int flag = 0,
                       bool scan_end = false);

    const uint32_t id_;
    SANE_Handle handle_ = nullptr;
    int open_result_ = kDeviceNotFound;
    int last_start_ = 264;
    std::string name_;
    std::string image_folder_;
    std::string settings_folder_;
    std::atomic<unsigned> image_counter_{0};
    std::mutex layout_lock_;
    page_layout layout_;  // guarded by layout_lock_; resolution taken from options_
    std::unique_ptr<device_options> options_;
    safe_img_queue img_queue_;
    safe_queue<int32_t> event_queue_;
    const jzsane_ui_functions* ui_ = nullptr;  // set at the first window
    void* settings_window_ = nullptr;
    std::mutex windows_lock_;
    void* progress_window_ = nullptr;  // guarded by windows_lock_ against the event threads
    bool progress_in_settings_ = false;
    // The end of the scan went to the progress window, which has not reported
    // it yet; guarded by windows_lock_.
    bool finish_in_window_ = false;
};

}  // namespace jzsane::face
