// The protocol version 2 manager: global configuration, batch store, device
// and scan state. Which thread may touch what, and the lock order:
// core/THREADS.md.
//
// Operations return 0 or -1; their error text output starts as "错误" and is
// cleared on success. Paths are in the system code page.
#pragma once

#include <sane/sane.h>

#include <atomic>
#include <string>
#include <vector>

#include "JzBase.h"
#include "JzBaseImage.h"
#include "core/Manager.h"
#include "core/util/JzLockGuard.h"
#include "device/DeviceParams.h"
#include "device/SaneApi.h"
#include "device/SaneEvents.h"
#include "device/SaneHost.h"
#include "files/GlobalConfig.h"
#include "files/SavedFiles.h"
#include "store/Database.h"
#include "store/FolderMirror.h"
#include "store/ImageList.h"
#include "v2/ClientSession.h"

namespace ver_2 {

// The generic error text, in the system code page.
const std::string& ErrorText();

// What the device layer tells the connected client. Called on the backend's
// threads with the manager lock held: implementations only build text and post.
// The session is the client's, as the manager holds it.
enum DeviceEventKind {
    kDeviceArrived = 1,
    kDeviceRemoved = 2,
    kStatusMessage = 3,
    kScanWorking = 4,
    kScanFinishedEvent = 5,
    kErrorMessage = 6,
    // A scanned page that could not be written and is dropped; text: why.
    kPageNotSaved = 7,
};

// Credentials the client gave for a device that asks for authorisation.
struct DeviceLogin {
    std::string user;
    std::string password;
};

class DeviceEventReceiver {
  public:
    virtual ~DeviceEventReceiver() = default;
    virtual void OnDeviceEvent(const ClientSession& session, DeviceEventKind kind,
                               const std::string& text, bool flag) = 0;
};

// Where a scanned page sits in its scan. side: 'F' front, 'B' back, 0 when the
// feed mode does not say (blank pages skipped, folded sheets).
struct ScannedPageInfo {
    int number = 0;  // from 1 in each scan
    char side = 0;
    int width = 0;
    int height = 0;
    int resolution = 0;
};

class ScannedImageReceiver {
  public:
    virtual ~ScannedImageReceiver() = default;
    virtual void OnScannedImage(const ClientSession& session, const std::string& path, bool blank,
                                const ScannedPageInfo& page) = 0;
};

class ManagerV2 : public Manager, private SaneEventSink {
  public:
    // sane: the device layer; the linked backend unless a test brings a fake.
    explicit ManagerV2(JzPump pump, SaneApi& sane = LinkedSaneBackend());
    ~ManagerV2() override;

    JzPump pump() const { return pump_; }

    // ---- global configuration
    // Validates every member selected by mask ("参数错误" when one is not
    // allowed, and nothing changes), then stores and writes each.
    int SetGlobalConfig(const files::GlobalConfig& values, unsigned mask, std::string* err);
    files::GlobalConfig global_config() const;

    // ---- result files
    // Any thread: writes the image in the configured format (under the lock).
    int SaveImageFile(JzImage image, bool temp, std::string* path);
    int DecodeDataUrl(const std::string& url, bool temp, std::string* path);
    SavedFiles& saved_files() { return saved_files_; }
    // Service thread: puts the pages scanned since the last call on the
    // saved-files list, in one commit.
    void ListScannedSaves();

    // ---- receivers (service thread; stored under the lock)
    void SetReceivers(DeviceEventReceiver* device, ScannedImageReceiver* image);

    // ---- the client session (service thread; under the lock, since events read it)
    ClientSession session() const;
    void SetDeviceIden(std::optional<std::string> iden);
    void SetScanRequest(const ScanRequest& request);
    void ResetScanRequest();
    void SetClientOptions(const ClientOptions& options);
    // The client went away: it has no idens and no scan options any more.
    void ResetSession();

    // ---- devices (service thread)
    int InitDevice(std::string* err);
    int DeinitDevice(std::string* err);
    int GetDeviceNameList(std::vector<std::string>* names, std::string* err);
    // `login`: what a device that asks for authorisation gets; empty otherwise.
    int OpenDevice(const std::string& name, const DeviceLogin& login, std::string* err);
    int CloseDevice(std::string* err);
    bool initialised() const { return host_.initialised(); }
    bool device_open() const { return host_.open(); }
    const std::string& device_name() const { return host_.name(); }
    // The DeviceLeft message: closes the open device when it is the one that left.
    void OnDeviceLeft(const std::string& name);

    // ---- device parameters (service thread)
    const std::vector<DeviceParamGroup>& device_params() const { return host_.params(); }
    int SetDeviceParams(const std::vector<DeviceParam>& params, std::string* err);
    int ResetDeviceParams(std::string* err);

    // ---- scanning (service thread)
    int StartScan(bool blank_check, bool local_save, std::string* err);
    // Cancels the scan and waits, without the manager lock, for its end.
    int StopScan(std::string* err);
    bool scanning() const { return scanning_; }
    // The ScanFinished message of the given scan: the same work as StopScan
    // when that scan is still running. A late message of a stopped scan must
    // not end the scan that was started after it.
    void OnScanFinished(uint64_t scan);
    // The number of the scan started last, as its ScanFinished message carries it.
    uint64_t current_scan() const { return scan_id_.load(); }

    // ---- batches
    Database& db() { return db_; }
    const std::string& current_batch() const { return current_batch_; }
    int GetBatchIdList(std::vector<std::string>* names, std::string* err);
    int OpenBatch(const std::string& name, std::string* err);
    int DeleteBatch(const std::string& name, std::string* err);
    // name empty: a generated 6-character name. The new batch becomes current.
    int NewBatch(const std::string& name, std::string* created, std::string* err);
    int ModifyBatchId(const std::string& from, const std::string& to, std::string* err);

    // ---- images of the current batch (service thread). Indexes are positions,
    // 0 to n-1; every change is mirrored into a bound folder after its commit.
    int ListImageOrder(std::vector<store::ImageOrderEntry>* order);
    // -1 when no image has the position.
    int64_t GetImageIdByIndex(int index);
    // (tag, thumbnail data URL) in position order.
    int GetImageThumbnailList(std::vector<std::pair<std::string, std::string>>* list,
                              std::string* err);
    int GetImageCount(int* count, std::string* err);
    int LoadBatchImage(int index, std::string* tag, std::string* url, std::string* err);
    // Writes the stored file of the image at the index under the file-name
    // rule: temp puts it in the temporary folder, unregistered (the caller
    // deletes it); otherwise it goes under the save path onto the saved list.
    int SaveImageToFile(int index, bool temp, std::string* path, std::string* err);
    // pos -1 appends.
    int InsertLocalImage(const std::string& path, int pos, const std::string& tag,
                         std::string* err);
    int InsertImage(const std::string& url, int pos, const std::string& tag, std::string* err);
    int ModifyImageTag(const std::vector<int>& indexes, const std::vector<std::string>& tags,
                       std::string* err);
    int DeleteImage(const std::vector<int>& indexes, std::string* err);
    int ClearImageList(std::string* err);
    int ModifyImage(int index, const std::string& url, std::string* err);
    int ModifyImageByLocal(int index, const std::string& path, std::string* err);
    // mode "pos": target is an insertion point; "index": the final position.
    int MoveImage(const std::vector<int>& indexes, const std::string& mode, int target,
                  std::string* err);
    int ExchangeImage(int i1, int i2, std::string* err);
    int ImageBookSort(std::string* err);

    // ---- folder binding (service thread)
    int BindFolder(const std::string& folder, int width, int base, std::string* err);
    int StopBindFolder(std::string* err);

  private:
    // The SANE events (backend threads).
    void OnDeviceArrived(const std::string& name) override;
    void OnDeviceRemoved(const std::string& name) override;
    void OnDeviceNotice(SaneNotice kind, const std::string& text, bool flag) override;
    void OnPage(const sane_image& page) override;
    // Lock held: logs a page that could not be written and tells the client.
    void ReportUnsavedPage(int error);
    // Page path: a written page joins scanned_saves_.
    void AddScannedSave(const std::string& path);
    void OnScanEnded(const std::string& message, bool failed) override;
    void OnAuthRequest(sane_auth_request& request) override;
    void NotifyDevice(DeviceEventKind kind, const std::string& text, bool flag);
    void EndScan();

    void OpenStore();
    struct ImageSource;
    int AddImage(const ImageSource& source, int pos, const std::string& tag, std::string* err);
    int ReplaceImage(int index, const ImageSource& source, std::string* err);
    // Gives the images the positions of their ids in the list.
    int Reorder(const std::vector<int64_t>& ids, std::string* err);
    // The bound folder emptied of the mirror's files and filled from the
    // current batch.
    void RefillBoundFolder();

    JzPump pump_;
    JzLockOwner lock_;
    files::GlobalConfig config_;
    Database db_;
    std::string current_batch_;
    SavedFiles saved_files_{db_};
    SaneHost host_;
    store::FolderMirror mirror_;

    // Under the lock: receivers, the session and known names (also used by the
    // backend's threads).
    DeviceEventReceiver* device_receiver_ = nullptr;
    ClientSession session_;
    ScannedImageReceiver* image_receiver_ = nullptr;
    std::vector<std::string> known_devices_;
    DeviceLogin pending_login_;  // only while OpenDevice runs
    // Service thread only.
    bool scanning_ = false;
    // Read by the page path under the lock; written under the lock.
    bool blank_check_ = false;
    bool save_to_temp_ = false;
    int scan_dpi_ = 0;
    // Pages of the running scan so far, and whether its sheets are read on
    // both sides one after the other (front, back, front, ...).
    int scan_pages_ = 0;
    bool scan_duplex_ = false;
    bool scan_side_known_ = false;
    // Set by the backend's end-of-scan event, waited for by StopScan.
    std::atomic<JzEvent> scan_finished_{nullptr};
    // Numbers the scans; StartScan moves it on before the backend starts, and
    // the end-of-scan event reads it before it sets scan_finished_, so it
    // tags its ScanFinished message with the scan it ends.
    std::atomic<uint64_t> scan_id_{0};
    // Pages written by the page path and not yet on the saved-files list,
    // under their own lock: the service thread must not wait for a page
    // being written. A page's scan_image event is posted after it joins
    // them, so the list holds the page before the client hears of it; a
    // fast scan gets one commit per group of pages rather than per page.
    JzLockOwner scanned_saves_lock_;
    std::vector<std::string> scanned_saves_;
};

}  // namespace ver_2
