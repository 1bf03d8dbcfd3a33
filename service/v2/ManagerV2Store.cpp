// The batch store side of ManagerV2: opening the database at start-up, the
// current batch and the batch operations.
#include "JzBaseStrings.h"
#include "core/util/CodePage.h"
#include "store/BatchStore.h"
#include "v2/ManagerV2.h"

namespace ver_2 {

// Opens the store inside the configuration folder and makes the newest batch current. When opening
// fails, db_ stays closed, which the other methods test, and current_batch_ keeps its value.
// saved_files_ is loaded whether or not the database opened.
void ManagerV2::OpenStore() {
    // Without its folder the store stays closed: every name below is only
    // ever used inside the configuration folder.
    const std::string dir = jzbase::ConfigPath();
    if (JzBase_CreateDir(dir.c_str()) != 0) {
        JzBase_WriteInfo(8, "open database failed, no configuration folder %s", dir.c_str());
        return;
    }
    if (store::OpenBatchStore(db_, dir)) {
        JzBase_WriteInfo(8, "open database success");
        current_batch_ = store::NewestBatch(db_);
    } else {
        JzBase_WriteInfo(8, "open database failed");
    }
    saved_files_.Load();
}

int ManagerV2::GetBatchIdList(std::vector<std::string>* names, std::string* err) {
    *err = ErrorText();
    if (!db_.IsOpen() || !store::ListBatches(db_, names)) return -1;
    err->clear();
    return 0;
}

int ManagerV2::OpenBatch(const std::string& name, std::string* err) {
    *err = ErrorText();
    // Only an existing batch can be opened; opening the current batch again leaves the mirror
    // untouched.
    if (name.empty() || !db_.IsOpen() || !store::BatchExists(db_, name)) return -1;
    if (name != current_batch_) {
        current_batch_ = name;
        if (mirror_.bound()) RefillBoundFolder();
    }
    err->clear();
    return 0;
}

int ManagerV2::DeleteBatch(const std::string& name, std::string* err) {
    *err = ErrorText();
    // The current batch is refused, so another batch must be opened before this one can be
    // deleted.
    if (name.empty() || name == current_batch_ || !db_.IsOpen()) return -1;
    if (!store::DropBatch(db_, name)) return -1;
    err->clear();
    return 0;
}

int ManagerV2::NewBatch(const std::string& name, std::string* created, std::string* err) {
    *err = ErrorText();
    if (!db_.IsOpen()) return -1;
    std::string chosen = name;
    // An empty name lets the store choose one; a failed create leaves chosen empty, so -1 is
    // returned and the current batch stays the same.
    if (name.empty())
        chosen = store::CreateBatchWithNewName(db_);
    else if (!store::CreateBatch(db_, name))
        chosen.clear();
    if (chosen.empty()) return -1;
    current_batch_ = chosen;
    if (mirror_.bound()) RefillBoundFolder();
    *created = chosen;
    err->clear();
    return 0;
}

int ManagerV2::ModifyBatchId(const std::string& from, const std::string& to, std::string* err) {
    *err = ErrorText();
    if (from.empty() || to.empty() || !db_.IsOpen()) return -1;
    if (!store::RenameBatch(db_, from, to)) return -1;
    // Renaming the current batch moves current_batch_ along with it, so later calls still find the
    // batch.
    if (from == current_batch_) current_batch_ = to;
    err->clear();
    return 0;
}

}  // namespace ver_2
