#include "store/Database.h"

#include "JzBase.h"

Statement::Statement(sqlite3* db, std::string_view sql) {
    // The explicit length lets a string_view without a terminating NUL be prepared. An empty or
    // comment-only SQL text also leaves stmt_ null, so ok() is false.
    if (!db || sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
                   SQLITE_OK) {
        if (db) JzBase_WriteInfo(8, "sql prepare failed: %s", sqlite3_errmsg(db));
        // Finalizing a null statement does nothing, so this is harmless whether or not prepare set
        // one.
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::Bind(int index, std::string_view text) {
    if (stmt_ && sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                                   SQLITE_TRANSIENT) != SQLITE_OK)
        bind_failed_ = true;
    return *this;
}

Statement& Statement::Bind(int index, int64_t value) {
    if (stmt_ && sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) bind_failed_ = true;
    return *this;
}

Statement& Statement::BindBlob(int index, const void* data, size_t len) {
    if (stmt_ && sqlite3_bind_blob64(stmt_, index, data, len, SQLITE_STATIC) != SQLITE_OK)
        bind_failed_ = true;
    return *this;
}

int Statement::Step() {
    // A failed bind or prepare shows up here as SQLITE_MISUSE, so Run returns false without
    // executing.
    if (!stmt_ || bind_failed_) return SQLITE_MISUSE;
    return sqlite3_step(stmt_);
}

bool Statement::Run() {
    int rc;
    while ((rc = Step()) == SQLITE_ROW) {
    }
    return rc == SQLITE_DONE;
}

std::string Statement::ColumnText(int column) const {
    // The text is fetched before its byte count, so the length matches the converted text. A NULL
    // column gives an empty string.
    const auto* text = sqlite3_column_text(stmt_, column);
    int len = sqlite3_column_bytes(stmt_, column);
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(len))
                : std::string();
}

int64_t Statement::ColumnInt(int column) const { return sqlite3_column_int64(stmt_, column); }

std::vector<uint8_t> Statement::ColumnBlob(int column) const {
    const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, column));
    int len = sqlite3_column_bytes(stmt_, column);
    return data ? std::vector<uint8_t>(data, data + len) : std::vector<uint8_t>();
}

const uint8_t* Statement::ColumnBlobData(int column, size_t* len) const {
    const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, column));
    *len = static_cast<size_t>(sqlite3_column_bytes(stmt_, column));
    return data;
}

Database::~Database() { sqlite3_close(db_); }

bool Database::Open(const std::string& path) {
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 can return a handle even on failure; it is closed here so nothing leaks
        // and IsOpen stays false.
        sqlite3_close(db_);
        db_ = nullptr;
        return false;
    }
    // The classic rollback journal keeps the file in the format existing
    // stores have; synchronous FULL makes every commit durable before the
    // command is answered, so an acknowledged change survives a crash or a
    // power cut. The write rate (one command at a time) does not need WAL.
    Exec("pragma journal_mode = delete");
    Exec("pragma synchronous = full");
    // A locked database is retried for up to 5000 ms before a statement fails with busy.
    sqlite3_busy_timeout(db_, 5000);
    return true;
}

bool Database::Exec(std::string_view sql) {
    Statement s(db_, sql);
    return s.ok() && s.Run();
}

bool Database::Transaction(const std::function<bool()>& body) {
    Exec("begin");
    // A failed body and a failed commit both end in rollback, so the caller sees false and no
    // change.
    if (body() && Exec("commit")) return true;
    Exec("rollback");
    return false;
}

std::string QuoteIdentifier(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        // Each double quote is doubled: a"b becomes "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}
