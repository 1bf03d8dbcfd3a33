// Scanning: start and stop on the service thread, the page path on the
// backend's thread.
//
//   idle --StartScan--> scanning --(StopScan | LegacyScanFinished message)--> idle
//
// While scanning, the page path is the only writer of the device's folder:
// every folder operation refuses to run. How StopScan and the backend's end
// of scan avoid waiting for each other: core/THREADS.md.
#include "v1/ManagerV1.h"
#include "v1/ScannedPage.h"

namespace ver_1 {

bool ManagerV1::StartScan(const std::string& insert_before, bool insert) {
    if (!device_.handle || scanning_) return false;
    JzEvent finished = nullptr;
    if (JzBase_CreateEvent(0, 0, &finished) != 0) return false;
    {
        JzLockGuard guard(lock_);
        insert_before_ = insert_before;
        insert_ = insert;
        scan_settings_ = settings_;
        scan_folder_ = ImageFolder(device_name_);
    }
    scan_finished_.store(finished);
    scanning_ = true;
    if (sane_.Start(device_.handle) != SANE_STATUS_GOOD) {
        scan_finished_.store(nullptr);
        JzBase_DestroyEvent(finished);
        scanning_ = false;
        JzLockGuard guard(lock_);
        insert_before_.clear();
        insert_ = false;
        return false;
    }
    return true;
}

bool ManagerV1::StopScan() {
    if (!scanning_) return true;
    sane_.Cancel(device_.handle);
    JzEvent finished = scan_finished_.load();
    JzBase_WaitEvent(finished);
    scan_finished_.store(nullptr);
    JzBase_DestroyEvent(finished);
    {
        JzLockGuard guard(lock_);
        insert_before_.clear();
        insert_ = false;
    }
    scanning_ = false;
    return true;
}

void ManagerV1::UploadPage(const LegacyParams& settings, const std::string& path) {
    if (settings.uploadMode == 0)
        HttpUploadFile(path, settings.httpUrl, settings.fileName);
    else if (settings.uploadMode == 1)
        FtpUploadFile(path, settings.ftpUrl, settings.ftpPort, settings.ftpPath, settings.ftpUser,
                      settings.ftpPassword);
}

void ManagerV1::OnPage(const sane_image& page) {
    PagePlacement where;
    LegacyParams settings;
    {
        JzLockGuard guard(lock_);
        settings = scan_settings_;
        where = PagePlacement{scan_folder_, settings.format, insert_before_, insert_};
    }
    // A page that could not be saved is not announced: the client could not fetch it.
    StoredPage stored;
    if (StoreScannedPage(page, where, &stored) != 0) return;
    UploadPage(settings, stored.path);
    JzLockGuard guard(lock_);
    if (image_receiver_) image_receiver_->OnLegacyImage(stored.name, stored.data_url);
}

}  // namespace ver_1
