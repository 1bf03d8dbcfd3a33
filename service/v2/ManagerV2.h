// The protocol version 2 manager: global configuration, batch store, device
// and scan state. Lives on the service thread; the SANE event callback reaches
// it from the backend's threads under the manager lock.
//
// Operations return 0 or -1; their error text output starts as "错误" and is
// cleared on success. Paths are in the system code page.
#pragma once

#include <string>
#include <vector>

#include "Database.h"
#include "GlobalConfig.h"
#include "JzBase.h"
#include "JzBaseImage.h"
#include "JzLockGuard.h"
#include "Manager.h"

namespace ver_2 {

// The generic error text, in the system code page.
const std::string& ErrorText();

class ManagerV2 : public Manager {
public:
    explicit ManagerV2(JzPump pump);
    ~ManagerV2() override;

    JzPump pump() const { return pump_; }
    JzLock lock() const { return lock_.get(); }

    // ---- global configuration
    // Validates every member selected by mask ("参数错误" when one is not
    // allowed, and nothing changes), then stores and writes each.
    int SetGlobalConfig(const GlobalConfig& values, unsigned mask, std::string* err);
    GlobalConfig global_config() const;

    // ---- result files
    // Any thread: writes the image in the configured format (under the lock).
    int SaveImageFile(JzImage image, bool temp, std::string* path);
    int DecodeDataUrl(const std::string& url, bool temp, std::string* path);
    void AddSavedFile(const std::string& path);
    int DeleteSavedFile(const std::string& path, std::string* err);
    void ClearSavedFiles();
    const std::vector<std::string>& saved_files() const { return saved_files_; }

    // ---- batches
    Database& db() { return db_; }
    const std::string& current_batch() const { return current_batch_; }
    int GetBatchIdList(std::vector<std::string>* names, std::string* err);
    int OpenBatch(const std::string& name, std::string* err);
    int DeleteBatch(const std::string& name, std::string* err);
    // name empty: a generated 6-character name. The new batch becomes current.
    int NewBatch(const std::string& name, std::string* created, std::string* err);
    int ModifyBatchId(const std::string& from, const std::string& to, std::string* err);

private:
    void OpenStore();
    void StoreSavedFiles();
    void LoadSavedFiles();

    JzPump pump_;
    JzLockOwner lock_;
    GlobalConfig config_;
    Database db_;
    std::string current_batch_;
    std::vector<std::string> saved_files_;
};

}  // namespace ver_2
