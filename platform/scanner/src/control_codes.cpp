// jz_scanner_control: one table from control code to handler.
#include <cstdio>
#include <cstring>
#include <string>

#include "device_controls.h"
#include "driver_log.h"
#include "paper_sizes.h"

namespace vscanner {
namespace {

using Handler = int (*)(ControlContext& context, void* data, unsigned int* len);

// Copies the first four bytes of data as a native-endian int32. No length is checked, so data must
// point at four readable bytes.
int ReadWord(const void* data, int32_t& out) {
    if (!data) return JZ_SCANNER_ERR_INVALID_PARAMETER;
    std::memcpy(&out, data, sizeof out);
    return JZ_SCANNER_OK;
}

// Writes a 4-byte value and reports 4 through len when len is given. A null len is accepted.
int WriteWord(void* data, unsigned int* len, int32_t value) {
    if (!data) return JZ_SCANNER_ERR_INVALID_PARAMETER;
    std::memcpy(data, &value, sizeof value);
    if (len) *len = sizeof value;
    return JZ_SCANNER_OK;
}

// Two-call text protocol: a null buffer (or a short one) learns the length.
int WriteText(void* data, unsigned int* len, const std::string& text) {
    if (!len) return JZ_SCANNER_ERR_INVALID_PARAMETER;
    // The size includes the terminating zero, so "FW 2.3.1" needs 9 bytes. A short buffer receives
    // nothing but the needed size, which lets the caller allocate and call again.
    unsigned int needed = static_cast<unsigned int>(text.size() + 1);
    if (!data || *len < needed) {
        *len = needed;
        return JZ_SCANNER_ERR_INSUFFICIENT_MEMORY;
    }
    std::memcpy(data, text.c_str(), needed);
    *len = needed;
    return JZ_SCANNER_OK;
}

// The size check applies only when len is given. With a null len, any non-null buffer is written
// the full format struct.
int GetFormat(ControlContext& context, void* data, unsigned int* len) {
    if (!data || (len && *len < sizeof(jz_scanner_image_format)))
        return JZ_SCANNER_ERR_INVALID_PARAMETER;
    std::memcpy(data, &context.controls.format, sizeof context.controls.format);
    return JZ_SCANNER_OK;
}

int SetFormat(ControlContext& context, void* data, unsigned int* len) {
    if (!data || (len && *len < sizeof(jz_scanner_image_format)))
        return JZ_SCANNER_ERR_INVALID_PARAMETER;
    jz_scanner_image_format format;
    std::memcpy(&format, data, sizeof format);
    // Only format values 0, 2 and 4 are accepted. A rejected value leaves the stored format
    // unchanged.
    if (format.format != 0 && format.format != 2 && format.format != 4)
        return JZ_SCANNER_ERR_INVALID_PARAMETER;
    context.controls.format = format;
    return JZ_SCANNER_OK;
}

int GetPowerOff(ControlContext& context, void* data, unsigned int* len) {
    return WriteWord(data, len, context.controls.power_off_minutes);
}

int SetPowerOff(ControlContext& context, void* data, unsigned int*) {
    int32_t minutes = 0;
    if (int result = ReadWord(data, minutes)) return result;
    // Only 0 or 5 minutes are valid. Anything else gives out of range and keeps the old value.
    if (minutes != 0 && minutes != 5) return JZ_SCANNER_ERR_OUT_OF_RANGE;
    context.controls.power_off_minutes = minutes;
    return JZ_SCANNER_OK;
}

int SerialNumber(ControlContext& context, void* data, unsigned int* len) {
    char serial[64];
    // Builds "VS", then vid and pid as four upper-case hex digits each, then the device id as at
    // least six decimal digits. For example, vid 0x3072, pid 0x0520 and id 7 give
    // "VS30720520000007".
    std::snprintf(serial, sizeof serial, "VS%04X%04X%06llu", context.device.config.vid,
                  context.device.config.pid, static_cast<unsigned long long>(context.device.id));
    return WriteText(data, len, serial);
}

int FirmwareVersion(ControlContext&, void* data, unsigned int* len) {
    return WriteText(data, len, "FW 2.3.1");
}

int DriverVersion(ControlContext&, void* data, unsigned int* len) {
    return WriteText(data, len, "vscanner 1.0.0");
}

int RollerCount(ControlContext& context, void* data, unsigned int* len) {
    // The roller count is the registry's count of sheets fed for this device, returned as decimal
    // text through the two-call protocol.
    return WriteText(data, len, std::to_string(Registry().SheetsFed(context.device.id)));
}

int PaperReady(ControlContext& context, void* data, unsigned int* len) {
    // The paper state is a 4-byte flag, 1 or 0.
    return WriteWord(data, len, Registry().PaperReady(context.device.id) ? 1 : 0);
}

int SetSleepLevel(ControlContext& context, void* data, unsigned int*) {
    int32_t level = 0;
    if (int result = ReadWord(data, level)) return result;
    // Sleep levels 0 to 7 inclusive are valid.
    if (level < 0 || level > 7) return JZ_SCANNER_ERR_OUT_OF_RANGE;
    context.controls.sleep_level = level;
    return JZ_SCANNER_OK;
}

int GetSleepLevel(ControlContext& context, void* data, unsigned int* len) {
    return WriteWord(data, len, context.controls.sleep_level);
}

int GetPaperTrigger(ControlContext& context, void* data, unsigned int* len) {
    return WriteWord(data, len, context.controls.paper_trigger);
}

int SetPaperTrigger(ControlContext& context, void* data, unsigned int*) {
    int32_t flag = 0;
    if (int result = ReadWord(data, flag)) return result;
    // Any nonzero word turns the flag on.
    context.controls.paper_trigger = flag != 0;
    return JZ_SCANNER_OK;
}

int GetQuietMode(ControlContext& context, void* data, unsigned int* len) {
    return WriteWord(data, len, context.controls.quiet_mode);
}

int SetQuietMode(ControlContext& context, void* data, unsigned int*) {
    int32_t flag = 0;
    if (int result = ReadWord(data, flag)) return result;
    context.controls.quiet_mode = flag != 0;
    return JZ_SCANNER_OK;
}

int GetToneCurve(ControlContext& context, void* data, unsigned int* len) {
    if (!len) return JZ_SCANNER_ERR_INVALID_PARAMETER;
    // Uses the same two-call pattern as WriteText, but the curve always has the fixed size
    // JZ_SCANNER_TONE_CURVE_SIZE.
    if (!data || *len < JZ_SCANNER_TONE_CURVE_SIZE) {
        *len = JZ_SCANNER_TONE_CURVE_SIZE;
        return JZ_SCANNER_ERR_INSUFFICIENT_MEMORY;
    }
    std::memcpy(data, context.controls.tone_curve.data(), JZ_SCANNER_TONE_CURVE_SIZE);
    *len = JZ_SCANNER_TONE_CURVE_SIZE;
    return JZ_SCANNER_OK;
}

int SetToneCurve(ControlContext& context, void* data, unsigned int* len) {
    // A short input is rejected as an invalid parameter rather than as insufficient memory. Bytes
    // past the fixed size are ignored.
    if (!data || !len || *len < JZ_SCANNER_TONE_CURVE_SIZE) return JZ_SCANNER_ERR_INVALID_PARAMETER;
    std::memcpy(context.controls.tone_curve.data(), data, JZ_SCANNER_TONE_CURVE_SIZE);
    return JZ_SCANNER_OK;
}

int PaperSizeOf(ControlContext& context, void* data, unsigned int* len) {
    if (!data || !len) return JZ_SCANNER_ERR_INVALID_PARAMETER;
    // data is read as a zero-terminated paper name. The answer goes back through len, not through
    // data.
    std::string name(static_cast<const char*>(data));
    PaperSize paper;
    // For a name not in the table, the base size is the device source's paper, or A4 when that is
    // also unknown. "最大扫描尺寸" becomes the maximum scan area. "匹配原始尺寸" and "最大扫描尺寸自动裁切" keep the
    // base size, and every other unknown name is rejected.
    if (!LookupPaper(name, paper)) {
        // The source-dependent entries measure the device's own sheet.
        if (!LookupPaper(context.device.config.source.paper, paper)) LookupPaper("A4", paper);
        if (name == "最大扫描尺寸")
            paper = {name, kMaxWidthMm, kMaxHeightMm};
        else if (name != "匹配原始尺寸" && name != "最大扫描尺寸自动裁切")
            return JZ_SCANNER_ERR_INVALID_PARAMETER;
    }
    // Millimetres are rounded to the nearest whole number, with height in the high 16 bits and
    // width in the low 16. A 210 by 297 mm sheet gives (297 << 16) | 210 = 0x012900D2.
    unsigned int width = static_cast<unsigned int>(paper.width_mm + 0.5);
    unsigned int height = static_cast<unsigned int>(paper.height_mm + 0.5);
    *len = (height << 16) | (width & 0xFFFF);
    return JZ_SCANNER_OK;
}

// The request struct goes straight to ConvertImage, and len is unused.
int Convert(ControlContext&, void* data, unsigned int*) {
    return ConvertImage(static_cast<jz_scanner_convert_request*>(data));
}

// Frees what a conversion returned. Ownership of that memory passes back here.
int Release(ControlContext&, void* data, unsigned int*) { return FreeConverted(data); }

// The notice is only logged. Nothing in the device state changes.
int OptionNotice(ControlContext&, void* data, unsigned int*) {
    if (!data) return JZ_SCANNER_ERR_INVALID_PARAMETER;
    const auto* notice = static_cast<const jz_scanner_option_status_notice*>(data);
    Log(0, "option %d is now %s (%d masters)", notice->option,
        notice->active ? "active" : "inactive", notice->count);
    return JZ_SCANNER_OK;
}

struct ControlEntry {
    unsigned int code;
    Handler handler;
};

// HandleControl scans this table linearly and the first matching code wins. A code not listed is
// answered as not supported.
constexpr ControlEntry kControls[] = {
    {JZ_SCANNER_CONTROL_OPTION_STATUS_NOTICE, OptionNotice},
    {JZ_SCANNER_CONTROL_GET_IMAGE_FORMAT, GetFormat},
    {JZ_SCANNER_CONTROL_SET_IMAGE_FORMAT, SetFormat},
    {JZ_SCANNER_CONTROL_GET_POWER_OFF_TIME, GetPowerOff},
    {JZ_SCANNER_CONTROL_SET_POWER_OFF_TIME, SetPowerOff},
    {JZ_SCANNER_CONTROL_GET_SERIAL_NUMBER, SerialNumber},
    {JZ_SCANNER_CONTROL_GET_FIRMWARE_VERSION, FirmwareVersion},
    {JZ_SCANNER_CONTROL_GET_DRIVER_VERSION, DriverVersion},
    {JZ_SCANNER_CONTROL_GET_ROLLER_COUNT, RollerCount},
    {JZ_SCANNER_CONTROL_GET_PAPER_READY, PaperReady},
    {JZ_SCANNER_CONTROL_SET_SLEEP_LEVEL, SetSleepLevel},
    {JZ_SCANNER_CONTROL_GET_SLEEP_LEVEL, GetSleepLevel},
    {JZ_SCANNER_CONTROL_GET_PAPER_TRIGGER, GetPaperTrigger},
    {JZ_SCANNER_CONTROL_SET_PAPER_TRIGGER, SetPaperTrigger},
    {JZ_SCANNER_CONTROL_GET_QUIET_MODE, GetQuietMode},
    {JZ_SCANNER_CONTROL_SET_QUIET_MODE, SetQuietMode},
    {JZ_SCANNER_CONTROL_GET_TONE_CURVE, GetToneCurve},
    {JZ_SCANNER_CONTROL_SET_TONE_CURVE, SetToneCurve},
    {JZ_SCANNER_CONTROL_GET_PAPER_SIZE, PaperSizeOf},
    {JZ_SCANNER_CONTROL_CONVERT_IMAGE, Convert},
    {JZ_SCANNER_CONTROL_FREE_CONVERTED, Release},
};

}  // namespace

// data and len reach the handler unchecked, and each handler does its own null and size checks.
int HandleControl(ControlContext& context, unsigned int code, void* data, unsigned int* len) {
    for (const ControlEntry& entry : kControls)
        if (entry.code == code) return entry.handler(context, data, len);
    Log(2, "control code 0x%08x is not supported", code);
    return JZ_SCANNER_ERR_DEVICE_NOT_SUPPORT;
}

}  // namespace vscanner
