// A temporary file owned by one command: deleted when the owner goes,
// whatever the command's result.
#pragma once

#include <string>
#include <utility>

#include "JzBase.h"

class TempFile {
  public:
    // Takes over path (empty: nothing to delete).
    explicit TempFile(std::string path) : path_(std::move(path)) {}
    // A fresh empty file in the temporary folder; path() is empty when none
    // could be made.
    TempFile() {
        char path[4096] = "";
        if (JzBase_GetTmpFileName(nullptr, path, sizeof path) == 0) path_ = path;
    }
    ~TempFile() {
        if (!path_.empty()) JzBase_DeleteFile(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};
