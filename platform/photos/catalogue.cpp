/*
 * Stores assets, albums, memberships, settings and the names of deleted files in SQLite, one short
 * statement per method. The constructor checks the file, sets the connection's modes and creates
 * the schema before other methods can run. The methods open no transaction of their own, so a
 * caller that needs several changes to land together wraps them in one through database(). Lookups
 * return an empty optional when no row matches, while deletions that match nothing pass silently.
 */
#include "platform/photos/catalogue.h"

namespace vf::photos {
namespace {

constexpr int kSchemaVersion = 1;

// Run at every open, so each statement must be harmless when its object already exists. Editing a
// column here does not alter a table in an existing file. The cascades make a deleted album or
// asset take its membership rows along.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS assets (
    id               INTEGER PRIMARY KEY,
    local_identifier TEXT    NOT NULL UNIQUE,
    file             TEXT    NOT NULL UNIQUE,
    media_type       INTEGER NOT NULL,
    duration         REAL    NOT NULL,
    pixel_width      INTEGER NOT NULL,
    pixel_height     INTEGER NOT NULL,
    creation_date    INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS assets_by_date ON assets (media_type, creation_date);
CREATE TABLE IF NOT EXISTS albums (
    id               INTEGER PRIMARY KEY,
    local_identifier TEXT    NOT NULL UNIQUE,
    title            TEXT    NOT NULL,
    creation_date    INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS albums_by_title ON albums (title);
CREATE TABLE IF NOT EXISTS album_members (
    album_id INTEGER NOT NULL REFERENCES albums (id) ON DELETE CASCADE,
    asset_id INTEGER NOT NULL REFERENCES assets (id) ON DELETE CASCADE,
    position INTEGER NOT NULL,
    PRIMARY KEY (album_id, asset_id)
);
CREATE INDEX IF NOT EXISTS album_members_by_asset ON album_members (asset_id);
CREATE TABLE IF NOT EXISTS deleted_files (
    file TEXT PRIMARY KEY
);
CREATE TABLE IF NOT EXISTS settings (
    key   TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
)sql";

// The order is shared by three places: the binds in insertAsset, the column indexes in readAsset
// and the hand-written list in members. Change them together.
constexpr const char* kAssetColumns =
    "local_identifier, file, media_type, duration, pixel_width, pixel_height, creation_date";

AssetRecord readAsset(const sql::Statement& row) {
    AssetRecord a;
    a.localIdentifier = row.textAt(0);
    a.file = row.textAt(1);
    a.mediaType = int(row.int64At(2));
    a.duration = row.doubleAt(3);
    a.pixelWidth = int(row.int64At(4));
    a.pixelHeight = int(row.int64At(5));
    a.creationMicros = row.int64At(6);
    return a;
}

std::vector<AssetRecord> readAssets(sql::Statement& query) {
    std::vector<AssetRecord> out;
    while (query.step()) out.push_back(readAsset(query));
    return out;
}

}  // namespace

Catalogue::Catalogue(const std::filesystem::path& file) : db_(file) {
    // The first statements read the file's header: a file that is not a database fails here.
    db_.exec("PRAGMA foreign_keys = ON");
    {
        // A sound database answers with the single row "ok"; otherwise the rows describe problems,
        // and the first one goes into the error. The block ends the statement before the journal
        // mode is changed.
        sql::Statement check(db_, "PRAGMA quick_check");
        if (check.step() && check.textAt(0) != "ok")
            throw sql::SqlError(SQLITE_CORRUPT, "catalogue check failed: " + check.textAt(0));
    }
    db_.exec("PRAGMA journal_mode = WAL");
    db_.exec("PRAGMA synchronous = FULL");

    std::int64_t found = 0;
    {
        // A new file reports 0, which passes the check below and is then stamped with the current
        // version.
        sql::Statement version(db_, "PRAGMA user_version");
        found = version.step() ? version.int64At(0) : 0;
    }  // finished before the transaction below begins
    // Refused before the schema is touched: with version 1 here, a file marked 2 throws and keeps
    // its tables as they are.
    if (found > kSchemaVersion)
        throw sql::SqlError(SQLITE_ERROR, "the catalogue was written by a newer version of the app (schema " +
                                              std::to_string(found) + ")");
    // Tables and version number commit together, so a failure in between does not leave a stamped
    // file without its tables.
    sql::Transaction create(db_);
    db_.exec(kSchema);
    db_.exec(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
    create.commit();
}

// A second asset with the same identifier or the same file breaks a UNIQUE constraint and throws.
void Catalogue::insertAsset(const AssetRecord& a) {
    sql::Statement(db_, std::string("INSERT INTO assets (") + kAssetColumns + ") VALUES (?, ?, ?, ?, ?, ?, ?)")
        .bind(a.localIdentifier)
        .bind(a.file)
        .bind(a.mediaType)
        .bind(a.duration)
        .bind(a.pixelWidth)
        .bind(a.pixelHeight)
        .bind(a.creationMicros)
        .run();
    // A file that belongs to an asset must not also be listed as deleted, since that list permits
    // unlinking when the library is opened.
    forgetDeletedFile(a.file);
}

// Removes the row and, by cascade, its album memberships. The file is left alone: the caller
// records it as deleted and moves it away in the same transaction.
void Catalogue::deleteAsset(const std::string& localIdentifier) {
    sql::Statement(db_, "DELETE FROM assets WHERE local_identifier = ?").bind(localIdentifier).run();
}

std::optional<AssetRecord> Catalogue::asset(const std::string& localIdentifier) {
    sql::Statement q(db_, std::string("SELECT ") + kAssetColumns + " FROM assets WHERE local_identifier = ?");
    q.bind(localIdentifier);
    if (!q.step()) return std::nullopt;
    return readAsset(q);
}

std::optional<AssetRecord> Catalogue::assetWithFile(const std::string& file) {
    sql::Statement q(db_, std::string("SELECT ") + kAssetColumns + " FROM assets WHERE file = ?");
    q.bind(file);
    if (!q.step()) return std::nullopt;
    return readAsset(q);
}

std::vector<AssetRecord> Catalogue::assets(int mediaType) {
    // Equal dates (a batch added at once) list the later addition first.
    sql::Statement q(db_, std::string("SELECT ") + kAssetColumns +
                              " FROM assets WHERE media_type = ? ORDER BY creation_date DESC, id DESC");
    q.bind(mediaType);
    return readAssets(q);
}

std::vector<AssetRecord> Catalogue::allAssets() {
    sql::Statement q(db_, std::string("SELECT ") + kAssetColumns + " FROM assets ORDER BY id");
    return readAssets(q);
}

std::int64_t Catalogue::assetCount() {
    sql::Statement q(db_, "SELECT count(*) FROM assets");
    return q.step() ? q.int64At(0) : 0;
}

// Recording the same file twice keeps one row and is not an error.
void Catalogue::recordDeletedFile(const std::string& file) {
    sql::Statement(db_, "INSERT OR IGNORE INTO deleted_files (file) VALUES (?)").bind(file).run();
}

bool Catalogue::isDeletedFile(const std::string& file) {
    sql::Statement q(db_, "SELECT 1 FROM deleted_files WHERE file = ?");
    q.bind(file);
    return q.step();
}

std::vector<std::string> Catalogue::deletedFiles() {
    sql::Statement q(db_, "SELECT file FROM deleted_files ORDER BY file");
    std::vector<std::string> out;
    while (q.step()) out.push_back(q.textAt(0));
    return out;
}

void Catalogue::forgetDeletedFile(const std::string& file) {
    sql::Statement(db_, "DELETE FROM deleted_files WHERE file = ?").bind(file).run();
}

void Catalogue::insertAlbum(const std::string& localIdentifier, const std::string& title,
                            std::int64_t creationMicros) {
    sql::Statement(db_, "INSERT INTO albums (local_identifier, title, creation_date) VALUES (?, ?, ?)")
        .bind(localIdentifier)
        .bind(title)
        .bind(creationMicros)
        .run();
}

// Titles are not unique; of several albums with the same title, the one added first is returned.
std::optional<AlbumRecord> Catalogue::albumWithTitle(const std::string& title) {
    sql::Statement q(db_, "SELECT local_identifier, title FROM albums WHERE title = ? ORDER BY id LIMIT 1");
    q.bind(title);
    if (!q.step()) return std::nullopt;
    return AlbumRecord{q.textAt(0), q.textAt(1)};
}

std::optional<AlbumRecord> Catalogue::album(const std::string& localIdentifier) {
    sql::Statement q(db_, "SELECT local_identifier, title FROM albums WHERE local_identifier = ?");
    q.bind(localIdentifier);
    if (!q.step()) return std::nullopt;
    return AlbumRecord{q.textAt(0), q.textAt(1)};
}

std::vector<AlbumRecord> Catalogue::albums() {
    sql::Statement q(db_, "SELECT local_identifier, title FROM albums ORDER BY id");
    std::vector<AlbumRecord> out;
    while (q.step()) out.push_back(AlbumRecord{q.textAt(0), q.textAt(1)});
    return out;
}

// The new position is the album's highest plus one: 1 for an empty album, 4 when the positions are
// 1 and 3. Gaps left by deleted assets do no harm, as only the order counts. If either identifier
// is unknown, the SELECT yields no row and nothing is inserted, without an error, so callers that
// must report this check first.
void Catalogue::appendMember(const std::string& albumIdentifier, const std::string& assetIdentifier) {
    sql::Statement(db_,
                   "INSERT OR IGNORE INTO album_members (album_id, asset_id, position) "
                   "SELECT al.id, a.id, (SELECT coalesce(max(position), 0) + 1 FROM album_members WHERE album_id = al.id) "
                   "FROM albums al, assets a WHERE al.local_identifier = ? AND a.local_identifier = ?")
        .bind(albumIdentifier)
        .bind(assetIdentifier)
        .run();
}

std::vector<AssetRecord> Catalogue::members(const std::string& albumIdentifier) {
    // The columns are qualified because both assets and albums have local_identifier and
    // creation_date; their order must stay that of kAssetColumns for readAsset.
    sql::Statement q(db_,
                     "SELECT a.local_identifier, a.file, a.media_type, a.duration, a.pixel_width, a.pixel_height, "
                     "a.creation_date FROM album_members m JOIN albums al ON al.id = m.album_id "
                     "JOIN assets a ON a.id = m.asset_id WHERE al.local_identifier = ? ORDER BY m.position");
    q.bind(albumIdentifier);
    return readAssets(q);
}

// An absent key gives an empty optional, which differs from a stored empty string.
std::optional<std::string> Catalogue::setting(const std::string& key) {
    sql::Statement q(db_, "SELECT value FROM settings WHERE key = ?");
    q.bind(key);
    if (!q.step()) return std::nullopt;
    return q.textAt(0);
}

// Inserts the key or, when it exists, overwrites its value in the same statement; "excluded" is
// the row that could not be inserted.
void Catalogue::setSetting(const std::string& key, const std::string& value) {
    sql::Statement(db_, "INSERT INTO settings (key, value) VALUES (?, ?) "
                        "ON CONFLICT (key) DO UPDATE SET value = excluded.value")
        .bind(key)
        .bind(value)
        .run();
}

}  // namespace vf::photos
