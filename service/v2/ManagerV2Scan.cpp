// Scanning: start and stop on the service thread, the page path on the
// backend's thread.
//
//   idle --StartScan--> scanning --(StopScan | ScanFinished message)--> idle
//
// How StopScan and the backend's end of scan avoid waiting for each other:
// core/THREADS.md.
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "JzBaseStrings.h"
#include "core/PumpMessages.h"
#include "core/util/CodePage.h"
#include "device/BlankCheck.h"
#include "files/ResultFiles.h"
#include "v2/ManagerV2.h"

namespace ver_2 {

namespace {

// Why a page could not be written into folder. errno after the writer is a
// hint only (clean-up after a failed write may replace it), so a full or
// unwritable folder is also looked at directly; what remains is the format.
std::string UnsavedReason(int error, const std::string& folder, const std::string& format) {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
        case EROFS:
        case EACCES:
        case EPERM:
        case EIO:
            return std::error_code(error, std::generic_category()).message();
        default:
            break;
    }
    struct statvfs fs;
    if (statvfs(folder.c_str(), &fs) == 0 && fs.f_bavail == 0)
        return std::error_code(ENOSPC, std::generic_category()).message();
    if (access(folder.c_str(), W_OK) != 0)
        return std::error_code(errno, std::generic_category()).message();
    return "格式 " + format + " 无法写入";
}

}  // namespace

int ManagerV2::StartScan(bool blank_check, bool local_save, std::string* err) {
    *err = ErrorText();
    if (!host_.open() || scanning_) return -1;
    int dpi = 0;
    FindIntParam(host_.params(), "分辨率", &dpi);
    // Single and double sided feeds say which side each page is; the modes
    // that skip blank pages or read folded sheets do not.
    const DeviceParam* sides = FindParam(host_.params(), "扫描页面");
    const std::string feed = sides && sides->value_type == kParamString ? sides->string_value : "";
    JzEvent finished = nullptr;
    if (JzBase_CreateEvent(0, 0, &finished) != 0) return -1;
    {
        JzLockGuard guard(lock_);
        blank_check_ = blank_check;
        save_to_temp_ = !local_save;
        scan_dpi_ = dpi;
        scan_pages_ = 0;
        scan_duplex_ = feed == "双面";
        scan_side_known_ = feed == "双面" || feed == "单面";
    }
    scan_finished_.store(finished);
    scan_id_.fetch_add(1);
    if (host_.Start() != SANE_STATUS_GOOD) {
        scan_finished_.store(nullptr);
        JzBase_DestroyEvent(finished);
        JzLockGuard guard(lock_);
        blank_check_ = save_to_temp_ = false;
        return -1;
    }
    scanning_ = true;
    err->clear();
    return 0;
}

void ManagerV2::EndScan() {
    host_.Cancel();
    JzEvent finished = scan_finished_.load();
    JzBase_WaitEvent(finished);
    scan_finished_.store(nullptr);
    JzBase_DestroyEvent(finished);
    {
        JzLockGuard guard(lock_);
        blank_check_ = save_to_temp_ = false;
    }
    scanning_ = false;
}

int ManagerV2::StopScan(std::string* err) {
    *err = ErrorText();
    if (!scanning_) return -1;
    EndScan();
    err->clear();
    return 0;
}

void ManagerV2::OnScanFinished(uint64_t scan) {
    if (scanning_ && scan == scan_id_.load()) EndScan();
}

void ManagerV2::OnScanEnded(const std::string& message, bool flag) {
    const uint64_t scan = scan_id_.load();
    if (JzEvent finished = scan_finished_.load()) JzBase_SetEvent(finished);
    PostOwned(pump_, ScanFinished, std::make_unique<ScanFinishedMsg>(ScanFinishedMsg{this, scan}));
    NotifyDevice(kScanFinishedEvent, message, flag);
}

void ManagerV2::OnPage(const sane_image& page) {
    jzutil::ImagePtr image = CopySanePage(page);
    if (!image) return;

    bool check;
    ScannedPageInfo info;
    info.width = page.header.pixels_per_line;
    info.height = page.header.lines;
    {
        JzLockGuard guard(lock_);
        check = blank_check_;
        info.number = ++scan_pages_;
        info.resolution = scan_dpi_;
        if (scan_side_known_) info.side = scan_duplex_ && info.number % 2 == 0 ? 'B' : 'F';
        if (scan_dpi_ > 0)
            JzBase_SetImageResolution(image.get(), static_cast<uint32_t>(scan_dpi_),
                                      static_cast<uint32_t>(scan_dpi_));
    }
    const bool blank = check && device::PageIsBlank(image.get());
    {
        JzLockGuard guard(lock_);
        std::string path;
        errno = 0;
        if (files::SaveImageFile(config_, image.get(), save_to_temp_, &path) == 0) {
            if (!save_to_temp_) AddScannedSave(path);
            if (image_receiver_) image_receiver_->OnScannedImage(session_, path, blank, info);
        } else {
            ReportUnsavedPage(errno);
        }
    }
}

void ManagerV2::AddScannedSave(const std::string& path) {
    JzLockGuard guard(scanned_saves_lock_);
    // One message stands for every page that joins before it is handled.
    if (scanned_saves_.empty() &&
        !PostOwned(pump_, SaveFileAdded,
                   std::make_unique<SaveFileAddedMsg>(SaveFileAddedMsg{this})))
        return;
    scanned_saves_.push_back(path);
}

void ManagerV2::ListScannedSaves() {
    std::vector<std::string> paths;
    {
        JzLockGuard guard(scanned_saves_lock_);
        paths.swap(scanned_saves_);
    }
    if (!paths.empty()) saved_files_.Add(paths);
}

void ManagerV2::ReportUnsavedPage(int error) {
    const std::string folder = save_to_temp_ ? jzbase::TmpPath() : config_.file_save_path;
    const std::string reason = UnsavedReason(error, folder, config_.image_format);
    JzBase_WriteInfo(8, "scanned page could not be saved, folder=%s, format=%s: %s", folder.c_str(),
                     config_.image_format.c_str(), reason.c_str());
    NotifyDevice(kPageNotSaved, "图像未能保存：" + SystemToUtf8(reason), true);
}

}  // namespace ver_2
