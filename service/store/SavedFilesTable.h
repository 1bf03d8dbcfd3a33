// The save_filenames table: the files the service wrote and may delete again.
#pragma once

#include <string>
#include <vector>

#include "store/Database.h"

namespace store {

// Rewrites the table from the list (paths in UTF-8), in one transaction.
bool StoreSavedFiles(Database& db, const std::vector<std::string>& paths);
// The short forms of a rewrite after the list gained paths at its end or lost
// the first entry equal to a path: the table ends up the same, without
// rewriting every row for every scanned page. The paths are appended in one
// transaction, so pages that arrive together cost one commit.
bool AppendSavedFiles(Database& db, const std::vector<std::string>& paths);
bool RemoveSavedFile(Database& db, const std::string& path);
// Every stored path, in row order.
bool LoadSavedFiles(Database& db, std::vector<std::string>* paths);

}  // namespace store
