/*
 * Saves and restores the device_params rows. StoreDeviceParams replaces the whole table in one
 * transaction, so a failed insert keeps the previous rows. LoadDeviceParams reads the rows back in
 * the column order name, value_type, value.
 */
#include "store/DeviceParamsTable.h"

namespace store {

bool StoreDeviceParams(Database& db, const std::vector<DeviceParamRow>& rows) {
    if (!db.IsOpen()) return false;
    return db.Transaction([&] {
        // Rows are cleared first, so the table ends up holding exactly the given rows; an empty
        // vector leaves it empty.
        if (!db.Exec("delete from device_params")) return false;
        for (const DeviceParamRow& row : rows) {
            Statement s(db.handle(), "insert into device_params values (?, ?, ?)");
            if (!s.Bind(1, row.name).Bind(2, row.type).Bind(3, row.value).Run()) return false;
        }
        return true;
    });
}

std::vector<DeviceParamRow> LoadDeviceParams(Database& db) {
    std::vector<DeviceParamRow> rows;
    Statement s(db.handle(), "select * from device_params");
    // A failed prepare gives an empty list; an error mid-query ends the loop and returns the rows
    // read so far.
    while (s.ok() && s.Step() == SQLITE_ROW)
        rows.push_back({s.ColumnText(0), s.ColumnText(1), s.ColumnText(2)});
    return rows;
}

}  // namespace store
