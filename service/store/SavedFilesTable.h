// The save_filenames table: the files the service wrote and may delete again.
#pragma once

#include <string>
#include <vector>

#include "Database.h"

namespace store {

// Rewrites the table from the list (paths in UTF-8), in one transaction.
bool StoreSavedFiles(Database& db, const std::vector<std::string>& paths);
// Every stored path, in row order.
bool LoadSavedFiles(Database& db, std::vector<std::string>* paths);

}  // namespace store
