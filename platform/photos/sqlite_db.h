#pragma once
// Small RAII wrappers over the sqlite3 C API. Every value reaches SQL as a bound parameter.
// A failing call throws SqlError; the library catches it at its public entry points and
// turns it into an Error value, so no exception leaves this module.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vf::photos::sql {

class SqlError : public std::runtime_error {
public:
    SqlError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }  // primary sqlite result code

private:
    int code_;
};

class Database {
public:
    // Opens or creates the file. Throws SqlError when it cannot be opened.
    explicit Database(const std::filesystem::path& file);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void exec(const char* sql);  // statements without parameters only
    sqlite3* handle() const { return db_; }
    std::int64_t lastInsertRowId() const { return sqlite3_last_insert_rowid(db_); }
    [[noreturn]] void fail(int code, std::string_view what) const;

private:
    sqlite3* db_ = nullptr;
};

class Statement {
public:
    Statement(const Database& db, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binds parameters ?1, ?2, ... in order.
    Statement& bind(std::string_view text);
    Statement& bind(std::int64_t value);
    Statement& bind(int value) { return bind(std::int64_t{value}); }
    Statement& bind(double value);

    bool step();  // true: a row is ready; false: done
    void run();   // steps to the end, for statements without rows

    std::int64_t int64At(int column) const { return sqlite3_column_int64(stmt_, column); }
    double doubleAt(int column) const { return sqlite3_column_double(stmt_, column); }
    std::string textAt(int column) const;

private:
    const Database& db_;
    sqlite3_stmt* stmt_ = nullptr;
    int nextParameter_ = 1;
};

// BEGIN IMMEDIATE on construction (every statement of the connection reset first, so the
// busy timeout applies); ROLLBACK on destruction unless commit() succeeded.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Database& db_;
    bool open_ = true;
};

}  // namespace vf::photos::sql
