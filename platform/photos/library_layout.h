#pragma once
// Where things live inside the library folder, and the names the library gives them.
//   <folder>/catalogue.sqlite            the catalogue (plus SQLite's -wal and -shm files)
//   <folder>/.lock                       held by every library open on the folder
//   <folder>/Movies/<identifier>.<ext>   one file per asset
//   <folder>/Movies/.incoming-*          a copy on its way in (removed if found at start)
//   <folder>/Movies/.deleting-*          a file on its way out (restored or removed at start)
//   <folder>/Movies/Set Aside/<name>     files found in Movies/ that the library could not take
//                                        in (not movies it can read); moved there, never deleted
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vf::photos {

inline constexpr const char* kCatalogueFileName = "catalogue.sqlite";
inline constexpr const char* kMoviesFolderName = "Movies";
inline constexpr const char* kIncomingPrefix = ".incoming-";
inline constexpr const char* kDeletingPrefix = ".deleting-";
inline constexpr const char* kSetAsideFolderName = "Set Aside";

// A fresh local identifier: an upper-case UUID without braces.
std::string newLocalIdentifier();
bool isLocalIdentifier(const std::string& text);

// Flushes a file's data, or a folder's entries (after renames and removals), to the disk.
// Returns why it could not, or nothing on success.
std::optional<std::string> syncToDisk(const std::filesystem::path& fileOrFolder);

// "<identifier><ext>" where ext is the source's extension if it is short and plain
// (letters and digits), else ".mov". Nothing else of the source's name is used.
std::string movieFileName(const std::string& identifier, const std::filesystem::path& source);

std::int64_t toMicros(std::chrono::system_clock::time_point time);
std::chrono::system_clock::time_point fromMicros(std::int64_t micros);

// The path in double quotes, for messages.
std::string quoted(const std::filesystem::path& path);

// "20261215T021800Z": for names of files set aside.
std::string utcTimestamp();

}  // namespace vf::photos
