// The batch tables: `table_` lists the batches in creation order; each batch
// has an image table "table_<name>" and an order table "table_<name>_idx".
#pragma once

#include <string>
#include <vector>

#include "store/Database.h"

namespace store {

// Longest batch name accepted, in bytes.
constexpr size_t kMaxBatchName = 255;

bool ValidBatchName(const std::string& name);
std::string ImageTable(const std::string& batch);
std::string OrderTable(const std::string& batch);

// Opens the store file "newConfig2.db" in the folder (which must exist) and
// creates save_filenames, device_params and table_ when missing (a new store
// gets the batch "default"); the earlier store "config2.db" is removed.
// False when the file cannot be opened.
bool OpenBatchStore(Database& db, const std::string& folder);
// Names in creation order (oldest first); false when the query failed.
bool ListBatches(Database& db, std::vector<std::string>* names);
bool BatchExists(Database& db, const std::string& name);
// The most recently created batch, empty when there is none.
std::string NewestBatch(Database& db);
// Each runs as one transaction; false when any statement failed (nothing changed).
bool CreateBatch(Database& db, const std::string& name);
// Creates a batch under a fresh generated name; the name, empty when none
// could be created.
std::string CreateBatchWithNewName(Database& db);
bool DropBatch(Database& db, const std::string& name);
bool RenameBatch(Database& db, const std::string& from, const std::string& to);

}  // namespace store
