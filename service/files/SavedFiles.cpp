/*
 * Keeps the list of files the service wrote, in the system code page, mirrored in a table as
 * UTF-8. stored_ records whether the last full rewrite succeeded. While it holds, each change is
 * applied to the table one row at a time; otherwise, or when a row change fails, the whole table
 * is rewritten from paths_.
 */
#include "files/SavedFiles.h"

#include <sys/stat.h>

#include "JzBase.h"
#include "core/util/CodePage.h"
#include "store/SavedFilesTable.h"

namespace {

bool IsRegularFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

void SavedFiles::Load() {
    paths_.clear();
    std::vector<std::string> stored;
    if (db_.IsOpen() && store::LoadSavedFiles(db_, &stored)) {
        for (const std::string& path : stored) {
            std::string local = Utf8ToSystem(path);
            // Entries whose file is gone or is no longer a regular file are dropped.
            if (IsRegularFile(local)) paths_.push_back(local);
        }
    }
    // Always rewrites, so the table matches the filtered list. This also sets stored_, even when
    // the database could not be read.
    Store();
}

void SavedFiles::Store() {
    std::vector<std::string> utf8;
    utf8.reserve(paths_.size());
    for (const std::string& path : paths_) utf8.push_back(SystemToUtf8(path));
    stored_ = store::StoreSavedFiles(db_, utf8);
}

void SavedFiles::Add(const std::vector<std::string>& paths) {
    paths_.insert(paths_.end(), paths.begin(), paths.end());
    std::vector<std::string> utf8;
    utf8.reserve(paths.size());
    for (const std::string& path : paths) utf8.push_back(SystemToUtf8(path));
    // A failed append falls back to a full rewrite, which can bring stored_ back to true.
    if (!stored_ || !store::AppendSavedFiles(db_, utf8)) Store();
}

int SavedFiles::Delete(const std::string& path) {
    for (auto it = paths_.begin(); it != paths_.end(); ++it) {
        if (*it != path) continue;
        // When the file cannot be deleted, both the list and the table are left unchanged.
        if (JzBase_DeleteFile(path.c_str()) != 0) return -1;
        paths_.erase(it);
        if (!stored_ || !store::RemoveSavedFile(db_, SystemToUtf8(path))) Store();
        // Returns right after erase, which has made the iterator invalid.
        return 0;
    }
    return -1;
}

void SavedFiles::Clear() {
    for (const std::string& path : paths_) JzBase_DeleteFile(path.c_str());
    // The list is emptied even for files that could not be deleted.
    paths_.clear();
    Store();
}
