#pragma once
// The library's SQLite catalogue: assets, albums with ordered members, and a few settings.
// Not thread-safe: the library serialises access. Failures throw sql::SqlError.
// Commits are durable when they return (write-ahead log, synchronous=FULL): a power cut
// afterwards cannot take a committed change back, so files may be removed once it returns.
#include "platform/photos/sqlite_db.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vf::photos {

struct AssetRecord {
    std::string localIdentifier;
    std::string file;  // relative to the library folder, e.g. "Movies/<uuid>.mov"
    int mediaType = 2;
    double duration = 0.0;
    int pixelWidth = 0;
    int pixelHeight = 0;
    std::int64_t creationMicros = 0;  // microseconds since the Unix epoch, UTC
};

struct AlbumRecord {
    std::string localIdentifier;
    std::string title;
};

class Catalogue {
public:
    // Opens the catalogue file and creates or checks its schema. Throws sql::SqlError; a
    // damaged file shows as code SQLITE_NOTADB or SQLITE_CORRUPT.
    explicit Catalogue(const std::filesystem::path& file);

    sql::Database& database() { return db_; }

    void insertAsset(const AssetRecord& asset);
    void deleteAsset(const std::string& localIdentifier);
    std::optional<AssetRecord> asset(const std::string& localIdentifier);
    std::optional<AssetRecord> assetWithFile(const std::string& file);
    std::vector<AssetRecord> assets(int mediaType);  // newest first
    std::vector<AssetRecord> allAssets();           // every media type, in the order added
    std::int64_t assetCount();

    // Files whose removal committed (written in the same transaction as the row's removal):
    // the only ".deleting-" files opening the library may unlink (library_repair.h).
    // Inserting an asset forgets its file's record.
    void recordDeletedFile(const std::string& file);
    bool isDeletedFile(const std::string& file);
    std::vector<std::string> deletedFiles();
    void forgetDeletedFile(const std::string& file);

    void insertAlbum(const std::string& localIdentifier, const std::string& title, std::int64_t creationMicros);
    std::optional<AlbumRecord> albumWithTitle(const std::string& title);
    std::optional<AlbumRecord> album(const std::string& localIdentifier);
    std::vector<AlbumRecord> albums();  // oldest first
    // Appends to the end of the album; an asset already in it keeps its place.
    void appendMember(const std::string& albumIdentifier, const std::string& assetIdentifier);
    std::vector<AssetRecord> members(const std::string& albumIdentifier);

    std::optional<std::string> setting(const std::string& key);
    void setSetting(const std::string& key, const std::string& value);

private:
    sql::Database db_;
};

}  // namespace vf::photos
