/*
 * Wraps a sqlite3 connection, its prepared statements and its write transactions in objects that
 * release them on destruction. Failing result codes become SqlError, mostly through
 * Database::fail, which adds the connection's own message. A Statement and a Transaction each keep
 * a reference to their Database, so it must outlive them.
 */
#include "platform/photos/sqlite_db.h"

namespace vf::photos::sql {

Database::Database(const std::filesystem::path& file) {
    // NOMUTEX turns off SQLite's own locking of the connection, so two threads must not use it at
    // once.
    const int rc = sqlite3_open_v2(file.c_str(), &db_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open can still hand back a connection. Its message is copied before the close
        // frees it, and the close happens here because a throwing constructor never reaches the
        // destructor.
        const std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close(db_);
        db_ = nullptr;
        throw SqlError(rc & 0xff, "cannot open " + file.string() + ": " + message);
    }
    sqlite3_extended_result_codes(db_, 0);
    sqlite3_busy_timeout(db_, 5000);  // another process (the command-line tool) may be writing
}

Database::~Database() { sqlite3_close(db_); }

void Database::exec(const char* sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        const std::string text = message ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        throw SqlError(rc & 0xff, text);
    }
}

void Database::fail(int code, std::string_view what) const {
    // The mask keeps the primary code: 517 (SQLITE_BUSY_SNAPSHOT) becomes 5 (SQLITE_BUSY).
    throw SqlError(code & 0xff, std::string(what) + ": " + sqlite3_errmsg(db_));
}

Statement::Statement(const Database& db, std::string_view sql) : db_(db) {
    const int rc = sqlite3_prepare_v2(db.handle(), sql.data(), int(sql.size()), &stmt_, nullptr);
    if (rc != SQLITE_OK) db.fail(rc, "cannot prepare a catalogue query");
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::bind(std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the view need not live until step().
    const int rc = sqlite3_bind_text(stmt_, nextParameter_++, text.data(), int(text.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) db_.fail(rc, "cannot bind a catalogue value");
    return *this;
}

Statement& Statement::bind(std::int64_t value) {
    const int rc = sqlite3_bind_int64(stmt_, nextParameter_++, value);
    if (rc != SQLITE_OK) db_.fail(rc, "cannot bind a catalogue value");
    return *this;
}

Statement& Statement::bind(double value) {
    const int rc = sqlite3_bind_double(stmt_, nextParameter_++, value);
    if (rc != SQLITE_OK) db_.fail(rc, "cannot bind a catalogue value");
    return *this;
}

bool Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    db_.fail(rc, "catalogue query failed");
}

void Statement::run() {
    while (step()) {
    }
}

std::string Statement::textAt(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    // The byte count keeps text with embedded zero bytes whole; SQL NULL reads as an empty string.
    return text ? std::string(text, size_t(sqlite3_column_bytes(stmt_, column))) : std::string();
}

Transaction::Transaction(Database& db) : db_(db) {
    // A statement of this connection still stepping holds a read transaction, and SQLite does
    // not wait for another writer to upgrade it: BEGIN IMMEDIATE would fail at once with
    // "database is locked" instead of waiting out the busy timeout. None may be left running.
    for (sqlite3_stmt* s = sqlite3_next_stmt(db_.handle(), nullptr); s; s = sqlite3_next_stmt(db_.handle(), s)) {
        // A reset query starts over at its next step, so a row loop must not span the start of a
        // transaction.
        if (sqlite3_stmt_busy(s)) sqlite3_reset(s);
    }
    db_.exec("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
    if (!open_) return;
    char* message = nullptr;
    sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, &message);  // best effort; nothing to report to
    sqlite3_free(message);
}

void Transaction::commit() {
    db_.exec("COMMIT");
    // Reached only if COMMIT did not throw; otherwise the destructor still rolls back.
    open_ = false;
}

}  // namespace vf::photos::sql
