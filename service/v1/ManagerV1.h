// The protocol version 1 manager: the one open device, its settings, the scan
// and the legacy image folders. Which thread may touch what, and the lock
// order: core/THREADS.md. Every operation but the SANE events runs on the
// service thread; they return true or false and never throw.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "JzBase.h"
#include "core/Manager.h"
#include "core/util/JzLockGuard.h"
#include "device/SaneApi.h"
#include "device/SaneEvents.h"
#include "files/upload/Transfer.h"
#include "v1/ImageFolder.h"
#include "v1/LegacyParams.h"

namespace ver_1 {

// Notice codes of the event receiver.
enum LegacyEventCode {
    kLegacyDeviceArrived = 1,
    kLegacyDeviceRemoved = 2,
    kLegacyStatus = 3,
    kLegacyWorking = 4,
    kLegacyScanFinished = 5,
    kLegacyError = 6,
};

// Receivers are called on the backend's threads with the manager lock held:
// implementations only build text and post.
class LegacyEventReceiver {
  public:
    virtual ~LegacyEventReceiver() = default;
    virtual void OnLegacyEvent(int code, const std::string& text, bool flag) = 0;
};

class LegacyImageReceiver {
  public:
    virtual ~LegacyImageReceiver() = default;
    virtual void OnLegacyImage(const std::string& name, const std::string& data_url) = 0;
};

// A folder pack upload. Method, header, parameter and FTP mode are kept for
// the record only.
struct LegacyUpload {
    int uploadMode = 2;
    std::string httpUrl, fileName, httpMethod, header, param;
    std::string ftpUrl, ftpPath, ftpUser, ftpPassword;
    int ftpPort = 21;
    int ftpMode = 2;
    int format = 2;  // 0 OFD, 1 PDF, others zip
};

enum class PackKind { kOfd, kPdf, kTiff, kZip };

class ManagerV1 : public Manager, private SaneEventSink {
  public:
    // sane: the device layer; the linked backend unless a test brings a fake.
    explicit ManagerV1(JzPump pump, SaneApi& sane = LinkedSaneBackend());
    ~ManagerV1() override;

    JzPump pump() const { return pump_; }
    void SetReceivers(LegacyEventReceiver* events, LegacyImageReceiver* images);
    // Clears each receiver only when it still is the one given: a connection
    // that leaves must not cut off a newer one.
    void ClearReceivers(LegacyEventReceiver* events, LegacyImageReceiver* images);

    // ---- the backend's local devices, in its order; false (empty) while scanning
    bool GetDevices(std::vector<std::string>* names);

    // ---- device (pump messages)
    void OnDeviceArrivedMsg(const std::string& name);
    void OnDeviceLeftMsg(const std::string& name);
    void OnScanFinishedMsg() { StopScan(); }
    const std::string& device_name() const { return device_name_; }

    // ---- settings
    bool GetParams(LegacyParams* out);
    bool SetParams(const LegacyParams& params);

    // ---- scanning: pages go before insert_before when insert is set and it is listed.
    bool StartScan(const std::string& insert_before, bool insert);
    bool StopScan();
    bool scanning() const { return scanning_; }

    // ---- single-file uploads with the settings' targets
    bool HttpUploadFile(const std::string& local, const std::string& url,
                        const std::string& remote_name);
    bool FtpUploadFile(const std::string& local, const std::string& host, int port,
                       const std::string& folder, const std::string& user,
                       const std::string& password);

    // ---- folder operations; each refuses (false, outputs empty) while scanning.
    bool GetImageByPid(const std::string& pid, ImageList* names, std::vector<std::string>* urls);
    // Orders the folder's list by the number each name starts with.
    bool BookSort(const std::string& pid);
    bool GetImageByName(const std::string& pid, const std::string& image, std::string* url);
    bool WritePack(PackKind kind, const std::string& pid, const std::string& path);
    bool PackBytes(PackKind kind, const std::string& pid, std::vector<unsigned char>* bytes);
    bool PackBase64(PackKind kind, const std::string& pid, std::string* text);
    bool UploadImage(const LegacyUpload& upload);
    bool SaveImageData(const std::string& pid, const std::string& image, const std::string& text);
    bool DeleteFolderImage(const std::string& pid, const std::string& image);
    bool DeleteAllImage(const std::string& pid);
    bool MergeHorizontal(const std::string& pid, bool horizontal, const std::vector<int>& positions,
                         std::string* name, std::string* url);
    bool ExchangeFolderImage(const std::string& pid, int i, int j);
    bool GetLastBatch(std::string* name);
    bool GetSerialNumber(const std::string& pid, std::string* out);
    bool Split(const std::string& pid, const std::string& image, bool horizontal, int x, int y,
               ImageList* names, std::vector<std::string>* urls);

  private:
    // The SANE events (backend threads).
    void OnDeviceArrived(const std::string& name) override;
    void OnDeviceRemoved(const std::string& name) override;
    void OnDeviceNotice(SaneNotice kind, const std::string& text, bool flag) override;
    void OnPage(const sane_image& page) override;
    void OnScanEnded(const std::string& message, bool failed) override;
    void Notify(int code, const std::string& text, bool flag);
    void UploadPage(const LegacyParams& settings, const std::string& path);
    // Saves a new page at the end of the folder's list; its name.
    std::string AppendPage(const std::string& folder, JzImage image);
    void CloseDevice();

    JzPump pump_;
    SaneApi& sane_;
    JzLockOwner lock_;
    upload::UploadLimits limits_;
    SaneDevice device_;
    std::string device_name_;
    LegacyParams settings_;
    bool scanning_ = false;
    std::atomic<JzEvent> scan_finished_{nullptr};

    // Under the lock: the receivers and what the page path of the running scan uses.
    LegacyEventReceiver* event_receiver_ = nullptr;
    LegacyImageReceiver* image_receiver_ = nullptr;
    std::string insert_before_;
    bool insert_ = false;
    LegacyParams scan_settings_;
    std::string scan_folder_;
};

}  // namespace ver_1
