// The files the service wrote and may delete again (delete_local_file,
// clear_global_file_save_path), kept in the save_filenames table so that the
// list outlives a restart. Paths in the system code page; service thread only.
#pragma once

#include <string>
#include <vector>

#include "store/Database.h"

class SavedFiles {
  public:
    explicit SavedFiles(Database& db) : db_(db) {}

    // Reads the table, keeps the entries that are still regular files and
    // rewrites the table to match.
    void Load();
    void Add(const std::string& path) { Add(std::vector<std::string>{path}); }
    void Add(const std::vector<std::string>& paths);
    // Deletes the file when it is on the list; -1 when it is not (only files
    // the service wrote may be deleted) or cannot be deleted.
    int Delete(const std::string& path);
    // Deletes every file on the list and empties it.
    void Clear();
    const std::vector<std::string>& paths() const { return paths_; }

  private:
    void Store();

    Database& db_;
    std::vector<std::string> paths_;
    bool stored_ = false;  // save_filenames holds exactly paths_
};
