/*
 * Looks up a fixed English name and a Chinese description for a result code by linear search of
 * one constant table, and falls back to generic texts for codes it lacks. Both functions return
 * pointers to string literals, so callers never free them and they stay valid for the library's
 * lifetime.
 */
#include "error_texts.h"

#include "scanner.h"

namespace vscanner {
namespace {

// One row of the table: a result code with its English name and its Chinese description.
struct ErrorText {
    int code;
    const char* name;
    const char* description;
};

// SANE status values share this table because hosts pass them through as they are.
constexpr ErrorText kErrors[] = {
    {JZ_SCANNER_OK, "Success", "操作成功"},
    {1, "Operation not supported", "不支持该操作"},
    {2, "Operation was cancelled", "操作已取消"},
    {3, "Device busy", "设备忙"},
    {4, "Invalid argument", "参数无效"},
    {5, "End of file reached", "数据已读完"},
    {6, "Document feeder jammed", "卡纸"},
    {7, "Document feeder out of documents", "送纸器中没有纸张"},
    {8, "Scanner cover is open", "设备盖板已打开"},
    {9, "Error during device I/O", "设备通信错误"},
    {10, "Out of memory", "内存不足"},
    {11, "Access to resource has been denied", "没有访问权限"},
    {JZ_SCANNER_ERR_INVALID_PARAMETER, "Invalid parameter", "参数无效"},
    {JZ_SCANNER_ERR_INSUFFICIENT_MEMORY, "Insufficient memory", "内存不足或缓冲区太小"},
    {JZ_SCANNER_ERR_ACCESS_DENIED, "Access denied", "需要授权或设置项已锁定"},
    {JZ_SCANNER_ERR_IO_PENDING, "I/O pending", "操作正在进行"},
    {JZ_SCANNER_ERR_RELOAD_IMAGE_PARAM, "Value adjusted", "设置值已被调整"},
    {JZ_SCANNER_ERR_RELOAD_OPT_PARAM, "Other options changed", "其它设置项已随之改变"},
    {JZ_SCANNER_ERR_NO_DATA, "No more data", "图像数据已读完"},
    {JZ_SCANNER_ERR_OUT_OF_RANGE, "Out of range", "设置值超出范围"},
    {JZ_SCANNER_ERR_IO, "I/O error", "设备通信错误"},
    {JZ_SCANNER_ERR_TIMEOUT, "Timeout", "操作超时"},
    {JZ_SCANNER_ERR_DEVICE_NOT_SUPPORT, "Not supported by the device", "设备不支持该操作"},
    {JZ_SCANNER_ERR_DEVICE_BUSY, "Device busy", "设备忙"},
    {JZ_SCANNER_ERR_DEVICE_COVER_OPENNED, "Cover open", "设备盖板已打开"},
    {JZ_SCANNER_ERR_DEVICE_NO_PAPER, "No paper", "送纸器中没有纸张"},
    {JZ_SCANNER_ERR_DEVICE_PAPER_JAMMED, "Paper jam", "卡纸"},
    {JZ_SCANNER_ERR_DEVICE_DOUBLE_FEEDING, "Double feed", "检测到双张进纸"},
};

// The first match wins; each code appears once in the table, so the order of the rows only affects
// speed.
const ErrorText* Find(int code) {
    for (const ErrorText& entry : kErrors)
        if (entry.code == code) return &entry;
    return nullptr;
}

}  // namespace

const char* ErrorName(int code) {
    const ErrorText* entry = Find(code);
    // Unknown codes, e.g. 0x107, get "Unknown error" rather than null, so callers can print the
    // result directly.
    return entry ? entry->name : "Unknown error";
}

const char* ErrorDescription(int code) {
    const ErrorText* entry = Find(code);
    return entry ? entry->description : "未知错误";
}

}  // namespace vscanner
