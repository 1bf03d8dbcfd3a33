// The device_params table: the last settings of the open device, so that the
// next device opened gets them again. Rows hold text; the device side turns
// them into typed parameters.
#pragma once

#include <string>
#include <vector>

#include "store/Database.h"

namespace store {

struct DeviceParamRow {
    std::string name;
    std::string type;  // "string", "int", "double" or "bool"
    std::string value;
};

// Replaces every row with these, in one transaction.
bool StoreDeviceParams(Database& db, const std::vector<DeviceParamRow>& rows);
// Every stored row, in row order; empty when the table cannot be read.
std::vector<DeviceParamRow> LoadDeviceParams(Database& db);

}  // namespace store
