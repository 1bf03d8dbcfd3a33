// SQLite access for the batch store: an owned connection, prepared
// statements, and the transaction pattern every change follows ("begin", the
// statements in order stopping at the first failure, then "commit" or
// "rollback").
//
// Values are always bound as parameters; table names built from batch names
// are quoted as identifiers (QuoteIdentifier), so no name can change what a
// statement does.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class Statement {
  public:
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return stmt_ != nullptr; }
    Statement& Bind(int index, std::string_view text);
    Statement& Bind(int index, int64_t value);
    // The data is not copied: it must outlive the statement's last step.
    Statement& BindBlob(int index, const void* data, size_t len);
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step();
    // Runs to completion; true when every step succeeded.
    bool Run();
    std::string ColumnText(int column) const;
    int64_t ColumnInt(int column) const;
    std::vector<uint8_t> ColumnBlob(int column) const;
    // The blob in place, valid until the next step.
    const uint8_t* ColumnBlobData(int column, size_t* len) const;

  private:
    sqlite3_stmt* stmt_ = nullptr;
    bool bind_failed_ = false;
};

class Database {
  public:
    Database() = default;
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    bool Open(const std::string& path);
    bool IsOpen() const { return db_ != nullptr; }
    sqlite3* handle() const { return db_; }

    // One statement without parameters; true on success.
    bool Exec(std::string_view sql);
    // "begin"; body (false = a statement failed); "commit" or "rollback".
    bool Transaction(const std::function<bool()>& body);

  private:
    sqlite3* db_ = nullptr;
};

// "name" with every double quote doubled: a valid SQL identifier for any text.
std::string QuoteIdentifier(std::string_view name);
