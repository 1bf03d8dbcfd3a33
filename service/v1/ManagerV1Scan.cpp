// Scanning: start and stop on the service thread, the page path on the
// backend's thread.
//
//   idle --StartScan--> scanning --(StopScan | LegacyScanFinished message)--> idle
//
// While scanning, the page path is the only writer of the device's folder:
// every folder operation refuses to run. How StopScan and the backend's end
// of scan avoid waiting for each other: core/THREADS.md.
#include <algorithm>

#include "JzImgFmt.h"
#include "device/SaneEvents.h"
#include "v1/ManagerV1.h"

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
    JzImage copy = CopySanePage(page);
    if (!copy) return;
    JzImage image = nullptr;
    const int converted = JzBase_CloneImage(copy, JZ_IMAGE_RGB, 1, &image);
    JzBase_DestroyImage(copy);
    if (converted != 0 || !image) return;

    LegacyParams settings;
    std::string folder, insert_before;
    bool insert;
    {
        JzLockGuard guard(lock_);
        settings = scan_settings_;
        folder = scan_folder_;
        insert_before = insert_before_;
        insert = insert_;
    }
    ImageList list = ReadImageList(folder);
    const std::string name = NextImageName(list, settings.format);
    if (SavePage(image, folder, name) != 0) {
        // Listing a page that is not there would announce a file the client cannot fetch.
        JzBase_WriteInfo(8, "scanned page %s could not be saved", name.c_str());
        JzBase_DestroyImage(image);
        return;
    }
    UploadPage(settings, folder + name);

    auto at = list.end();
    if (insert) at = std::find(list.begin(), list.end(), insert_before);
    list.insert(at, name);
    WriteImageList(folder, list);

    // A stored JPEG already is the data URL's JPEG: no second encode.
    std::vector<unsigned char> bytes;
    const bool jpeg = settings.format == "jpg" || settings.format == "jpeg";
    const std::string url = jpeg && ReadWholeFile(folder + name, &bytes)
                                ? JpegDataUrlFromBytes(bytes)
                                : JpegDataUrl(image);
    {
        JzLockGuard guard(lock_);
        if (image_receiver_) image_receiver_->OnLegacyImage(name, url);
    }
    JzBase_DestroyImage(image);
}

}  // namespace ver_1
