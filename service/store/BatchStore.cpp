/*
 * Manages the batch tables in the SQLite store. Each batch has a row in table_ plus two tables
 * whose quoted names come from ImageTable and OrderTable. Every create, drop and rename runs
 * inside Database::Transaction, so either all of its statements take effect or none do. A batch
 * name is checked for length and, where it matters, for exact existence in table_ before any table
 * is touched.
 */
#include "store/BatchStore.h"

#include "JzBase.h"
#include "JzBaseStrings.h"

namespace store {

bool ValidBatchName(const std::string& name) {
    // The length is measured in bytes; an empty name is refused.
    return !name.empty() && name.size() <= kMaxBatchName;
}

// For a batch named ab this gives "table_ab" in double quotes; a double quote inside a name is
// doubled by QuoteIdentifier.
std::string ImageTable(const std::string& batch) { return QuoteIdentifier("table_" + batch); }

std::string OrderTable(const std::string& batch) {
    return QuoteIdentifier("table_" + batch + "_idx");
}

namespace {

bool CreateBatchTables(Database& db, const std::string& name) {
    // The image table, then the order table, then the table_ row. A name whose tables already
    // exist fails at the first create, and the caller's transaction rolls back whatever ran.
    return db.Exec("create table " + ImageTable(name) +
                   " (id integer primary key autoincrement, format text, tag text, image blob, "
                   "thumb blob)") &&
           db.Exec("create table " + OrderTable(name) + " (id integer, idx integer)") &&
           Statement(db.handle(), "insert into table_ (name) values (?)").Bind(1, name).Run();
}

// These fail harmlessly when the tables are there already.
void CreateStoreTables(Database& db) {
    db.Exec("create table save_filenames (filename text)");
    db.Exec("create table device_params (name text, value_type text, value text)");
    // Creating table_ succeeds only in a new store, so only a new store gets the batch "default".
    if (db.Exec("create table table_ (id integer primary key autoincrement, name text)"))
        db.Transaction([&] { return CreateBatchTables(db, "default"); });
}

}  // namespace

bool OpenBatchStore(Database& db, const std::string& folder) {
    // The earlier store file is removed every time, whether or not the new one opens.
    JzBase_DeleteFile((folder + "config2.db").c_str());
    if (!db.Open(folder + "newConfig2.db")) return false;
    // The result is not checked, because existing tables make these creates fail: once the file is
    // open, the store counts as opened.
    CreateStoreTables(db);
    return true;
}

bool ListBatches(Database& db, std::vector<std::string>* names) {
    names->clear();
    Statement s(db.handle(), "select name from table_ order by id asc");
    if (!s.ok()) return false;
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) names->push_back(s.ColumnText(0));
    return rc == SQLITE_DONE;
}

bool BatchExists(Database& db, const std::string& name) {
    Statement s(db.handle(), "select 1 from table_ where name = ?");
    s.Bind(1, name);
    // A failed query counts as "no such batch".
    return s.Step() == SQLITE_ROW;
}

std::string NewestBatch(Database& db) {
    Statement s(db.handle(), "select name from table_ order by id desc");
    return s.Step() == SQLITE_ROW ? s.ColumnText(0) : std::string();
}

bool CreateBatch(Database& db, const std::string& name) {
    if (!ValidBatchName(name)) return false;
    return db.Transaction([&] { return CreateBatchTables(db, name); });
}

std::string CreateBatchWithNewName(Database& db) {
    // Generated names rarely collide; a few attempts settle it.
    for (int attempt = 0; attempt < 16; ++attempt) {
        // The first six characters of a generated UUID; when none is available, the name is empty
        // and the attempt is skipped.
        const std::string name = jzbase::Uuid().value_or("").substr(0, 6);
        // A colliding name fails in CreateBatchTables because its tables exist, and the loop tries
        // again, up to 16 times.
        if (!name.empty() && CreateBatch(db, name)) return name;
    }
    return {};
}

bool DropBatch(Database& db, const std::string& name) {
    // Table names compare without case in SQLite; only an exact batch name may
    // drop tables, or "x" would drop the tables of "X".
    if (!ValidBatchName(name) || !BatchExists(db, name)) return false;
    return db.Transaction([&] {
        // The order table is dropped first, then the image table, then the table_ row; the
        // transaction undoes all of them if any fails.
        return db.Exec("drop table " + OrderTable(name)) &&
               db.Exec("drop table " + ImageTable(name)) &&
               Statement(db.handle(), "delete from table_ where name = ?").Bind(1, name).Run();
    });
}

bool RenameBatch(Database& db, const std::string& from, const std::string& to) {
    // Renaming a batch to itself or onto an existing batch is refused before any statement runs.
    if (!ValidBatchName(from) || !ValidBatchName(to) || from == to || !BatchExists(db, from) ||
        BatchExists(db, to))
        return false;
    return db.Transaction([&] {
        return db.Exec("alter table " + ImageTable(from) + " rename to " + ImageTable(to)) &&
               db.Exec("alter table " + OrderTable(from) + " rename to " + OrderTable(to)) &&
               Statement(db.handle(), "update table_ set name = ? where name = ?")
                   .Bind(1, to)
                   .Bind(2, from)
                   .Run();
    });
}

}  // namespace store
