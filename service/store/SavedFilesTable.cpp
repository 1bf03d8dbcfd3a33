#include "SavedFilesTable.h"

namespace store {

bool StoreSavedFiles(Database& db, const std::vector<std::string>& paths) {
    if (!db.IsOpen()) return false;
    return db.Transaction([&] {
        if (!db.Exec("delete from save_filenames")) return false;
        for (const std::string& path : paths)
            if (!Statement(db.handle(), "insert into save_filenames values (?)")
                     .Bind(1, path)
                     .Run())
                return false;
        return true;
    });
}

bool LoadSavedFiles(Database& db, std::vector<std::string>* paths) {
    paths->clear();
    Statement s(db.handle(), "select * from save_filenames");
    if (!s.ok()) return false;
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) paths->push_back(s.ColumnText(0));
    return rc == SQLITE_DONE;
}

}  // namespace store
