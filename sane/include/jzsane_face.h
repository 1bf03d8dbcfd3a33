// The object face of the jzsane backend, for driver hosts that prefer objects
// to SANE calls: initialize, open_scanner for a device id, then talk to the
// returned ISaneInvoker; every finished page arrives as an IScanImg.
//
// Reference counting: a new object has a count of 1 and belongs to whoever
// received it; release() destroys the object when the count reaches 0. An
// image outlives its scanner, and a scanner outlives uninitialize (its device
// is closed then; its calls answer as for a closed device).
//
// Threads: call a scanner from one host thread. Pages and events are queued by
// the driver's threads; the queue calls (next_event, wait_images, take_image,
// peek_image) and add_ref/release may meet them safely.
//
// The virtual operations are in a fixed order that hosts rely on; new ones go
// at the end only.
#pragma once

#include <stdint.h>

#if defined(__GNUC__)
#define JZSANE_FACE_API __attribute__((visibility("default")))
#else
#define JZSANE_FACE_API
#endif

class IRef {
  public:
    virtual int add_ref() = 0;
    virtual int release() = 0;

  protected:
    ~IRef() = default;
};

// The first five words of SANE_Parameters.
struct scan_img_params {
    int32_t format;  // 0 grey, 1 colour
    int32_t last_frame;
    int32_t bytes_per_line;
    int32_t pixels_per_line;
    int32_t lines;
};

class IScanImg : public IRef {
  public:
    virtual int width() = 0;
    virtual int stride() = 0;
    virtual int height() = 0;
    virtual int bits_per_pixel() = 0;
    virtual int channels() = 0;
    virtual int frame_format() = 0;
    // Header and rows together; 0 without data.
    virtual uint64_t data_size() = 0;
    virtual int header_size() = 0;
    // Pointer into the data at the offset; *length asks for bytes (0: as many
    // as one window holds) and returns how many the pointer reaches. Valid
    // until the next data call on this image. Null without data.
    virtual uint8_t* data_window(uint32_t offset_low, uint32_t offset_high, uint32_t* length) = 0;
    // 0 when all *length bytes were copied; 268 with the copied count in
    // *length when fewer were left; 266 without data; 256 for a null length.
    virtual int copy_data(void* destination, uint32_t* length, uint32_t offset_low,
                          uint32_t offset_high) = 0;
    // The data file, or "" when the data is in memory or absent.
    virtual const char* file_path() = 0;
    // true: the data file stays when the image is destroyed.
    virtual void keep_file(bool keep) = 0;
    virtual void parameters(scan_img_params* out) = 0;

  protected:
    ~IScanImg() = default;
};

// Called once per value with flags (JZSANE_VALUE_*); returning false stops.
// value: one byte for BOOL, int32 for INT, float for FIXED, text for STRING.
typedef bool (*jzsane_value_callback)(const void* value, int flags, void* param);

enum {
    JZSANE_VALUE_DEFAULT = 1,
    JZSANE_VALUE_CURRENT = 2,
    JZSANE_VALUE_MIN = 4,
    JZSANE_VALUE_MAX = 8,
    JZSANE_VALUE_STEP = 16,
};

// Option ids bound by the options' titles, in slot order: X(operation, title).
#define JZSANE_TITLED_OPTIONS(X)                              \
    X(multistream_output, "多流输出")                         \
    X(multistream_type, "多流输出类型")                       \
    X(colour_mode, "颜色模式")                                \
    X(grey_dropout, "灰度或黑白图像 - 除色")                  \
    X(multistream_red_dropout, "24位彩色图像 - 多流输出除红") \
    X(answer_sheet_red_dropout, "24位彩色图像 - 答题卡除红")  \
    X(background_removal, "背景移除")                         \
    X(background_tolerance, "背景色彩浮动范围")               \
    X(sharpen, "锐化与模糊")                                  \
    X(moire_removal, "去除摩尔纹")                            \
    X(screen_removal, "除网纹")                               \
    X(error_diffusion, "错误扩散")                            \
    X(noise_reduction, "黑白图像噪点优化")                    \
    X(noise_size, "噪点优化尺寸")                             \
    X(paper_size, "纸张尺寸")                                 \
    X(custom_area, "自定义扫描区域")                          \
    X(area_left, "扫描区域左侧（mm）")                        \
    X(area_right, "扫描区域右侧（mm）")                       \
    X(area_top, "扫描区域上侧（mm）")                         \
    X(area_bottom, "扫描区域下侧（mm）")                      \
    X(size_check, "尺寸检测")                                 \
    X(pages, "扫描页面")                                      \
    X(blank_sensitivity, "跳过空白页灵敏度")                  \
    X(resolution, "分辨率")                                   \
    X(image_quality, "画质")                                  \
    X(swap_sides, "交换正反面")                               \
    X(image_split, "图像拆分")                                \
    X(auto_deskew, "自动纠偏")                                \
    X(tone_curve, "启用色调曲线")                             \
    X(brightness, "亮度值")                                   \
    X(contrast, "对比度")                                     \
    X(gamma, "伽马值")                                        \
    X(black_border_removal, "消除黑框")                       \
    X(dark_sample, "深色样张")                                \
    X(threshold, "阈值")                                      \
    X(background_noise, "背景抗噪等级")                       \
    X(edge_inset, "边缘缩进")                                 \
    X(background_fill, "背景填充方式")                        \
    X(bleed_through, "防止渗透")                              \
    X(bleed_through_level, "防止渗透等级")                    \
    X(punch_hole_removal, "穿孔移除")                         \
    X(punch_hole_range, "穿孔搜索范围占幅面比例")             \
    X(colour_fill, "色彩填充")                                \
    X(ultrasonic_check, "超声波检测")                         \
    X(staple_check, "装订检测")                               \
    X(sheets, "扫描张数")                                     \
    X(scan_count, "扫描数量")                                 \
    X(orientation, "文稿方向")                                \
    X(back_rotate_180, "背面旋转180°")                        \
    X(folded_corner_check, "折角检测")                        \
    X(folded_corner_size, "折角大小")                         \
    X(skew_check, "歪斜检测")                                 \
    X(skew_tolerance, "歪斜容忍度")                           \
    X(bw_threshold, "黑白图像阈值")

// Ids (768 and up) of code views of titled options, in slot order.
#define JZSANE_EXTRA_OPTIONS(X) \
    X(multistream_type_code)    \
    X(grey_mode_code)           \
    X(colour_mode_code)         \
    X(sharpen_code)             \
    X(paper_code)               \
    X(paper_landscape)          \
    X(paper_match_source)       \
    X(paper_max_auto_crop)      \
    X(orientation_angle)        \
    X(duplex)                   \
    X(background_fill_convex)   \
    X(skip_blank_general)       \
    X(skip_blank_invoice)       \
    X(folded_sheet)             \
    X(dropout_code)             \
    X(colour_enhance_code)

// Ids (768 and up) of device controls, in slot order.
#define JZSANE_DEVICE_CONTROLS(X) \
    X(power_off_time)             \
    X(image_format)               \
    X(serial_number)              \
    X(paper_trigger)              \
    X(quiet_mode)                 \
    X(roller_count)               \
    X(sleep_level)                \
    X(firmware_version)           \
    X(driver_version)

#define JZSANE_DECLARE_ID(name, ...) virtual int option_id_##name() = 0;

class ISaneInvoker : public IRef {
  public:
    // A driver code; 0 when the scan started.
    virtual int start() = 0;
    virtual int stop() = 0;
    // The next queued event code (8 working, 11 finished, window codes); 0 when none.
    virtual int next_event() = 0;
    virtual bool has_image(int timeout_ms) = 0;
    // Waits until images are queued, the scan ends or the time is up (-1: no
    // limit); the number of queued images.
    virtual int wait_images(int timeout_ms) = 0;
    // The next page, owned by the caller; null when none is queued.
    virtual IScanImg* take_image() = 0;
    // The next page's parameters and data size without taking it; false when none.
    virtual bool peek_image(scan_img_params* params, uint64_t* size) = 0;
    virtual bool is_online() = 0;
    virtual bool paper_ready() = 0;
    // type: 1 BOOL, 2 INT, 3 FIXED, 4 STRING, else 0; constraint: 2 range,
    // 1 list, 0 none; size: the value's bytes. False for an unknown id.
    virtual bool option_info(int id, int* type, int* constraint, int* size) = 0;
    virtual bool enumerate_values(int id, jzsane_value_callback callback, void* param) = 0;
    // value as for enumeration; BOOL, INT and FIXED values are written back
    // as the device took them. A driver code.
    virtual int set_value(int id, void* value) = 0;
    virtual int convert_request(void* block) = 0;
    virtual int release_converted(void* data, unsigned int length) = 0;
    JZSANE_TITLED_OPTIONS(JZSANE_DECLARE_ID)
    JZSANE_EXTRA_OPTIONS(JZSANE_DECLARE_ID)
    JZSANE_DEVICE_CONTROLS(JZSANE_DECLARE_ID)
    virtual bool reserved_flag(int unused) = 0;
    // Windows need a desktop; without one these report false.
    virtual bool show_settings(void* parent, bool flag, bool with_progress) = 0;
    virtual bool show_progress(void* parent) = 0;
    virtual void close_windows() = 0;
    virtual bool ready() = 0;
    // 0 bitmap information header, 1 whole bitmap file, 2 rows only, top-down.
    virtual void set_header_mode(int mode) = 0;
    virtual void set_format_words(int compression, int fourth) = 0;
    // The settings text with its zero, or 258 and *length = needed bytes.
    virtual int export_settings(char* buffer, unsigned int* length) = 0;
    // Replaces the settings and applies them; 274 when the text does not decode.
    virtual int import_settings(const char* text) = 0;

  protected:
    ~ISaneInvoker() = default;
};

#undef JZSANE_DECLARE_ID

extern "C" {

// Registers the object face for the driver's events and brings the backend up; 0.
JZSANE_FACE_API int initialize(void* reserved);
// Closes every open device and shuts the backend down; 0.
JZSANE_FACE_API int uninitialize(void);
// id: vendor id in the upper 16 bits, product id in the lower.
JZSANE_FACE_API bool is_scanner_online(uint32_t id);
// 0 and a new scanner in *out (its open result is kept in it); 256 for a null
// out; 0xDE00 when no local device has the id.
JZSANE_FACE_API int open_scanner(uint32_t id, ISaneInvoker** out);
}
