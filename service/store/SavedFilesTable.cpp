/*
 * Keeps the save_filenames table, one filename row per path, in step with the service's list. It
 * can rewrite the table entirely, append rows, or drop the earliest row holding a path, and it
 * reads every row back. The writes return false without touching the table when the database is
 * not open; LoadSavedFiles does not check this.
 */
#include "store/SavedFilesTable.h"

namespace store {

namespace {

// Stops at the first failing insert. The caller's transaction lambda then returns false.
bool InsertSavedFiles(Database& db, const std::vector<std::string>& paths) {
    for (const std::string& path : paths)
        if (!Statement(db.handle(), "insert into save_filenames values (?)").Bind(1, path).Run())
            return false;
    return true;
}

}  // namespace

bool StoreSavedFiles(Database& db, const std::vector<std::string>& paths) {
    // The delete and the inserts share one transaction, so the rewrite is a single change, not
    // two.
    return db.IsOpen() && db.Transaction([&] {
        return db.Exec("delete from save_filenames") && InsertSavedFiles(db, paths);
    });
}

bool AppendSavedFiles(Database& db, const std::vector<std::string>& paths) {
    return db.IsOpen() && db.Transaction([&] { return InsertSavedFiles(db, paths); });
}

// The subquery picks the lowest rowid holding the path, so only one of several equal rows goes. A
// path with no row deletes nothing and still counts as a successful run.
bool RemoveSavedFile(Database& db, const std::string& path) {
    return db.IsOpen() && Statement(db.handle(),
                                    "delete from save_filenames where rowid = (select rowid from "
                                    "save_filenames where filename = ? order by rowid limit 1)")
                              .Bind(1, path)
                              .Run();
}

bool LoadSavedFiles(Database& db, std::vector<std::string>* paths) {
    paths->clear();
    // select * relies on the filename being the table's first column.
    Statement s(db.handle(), "select * from save_filenames");
    if (!s.ok()) return false;
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) paths->push_back(s.ColumnText(0));
    return rc == SQLITE_DONE;
}

}  // namespace store
