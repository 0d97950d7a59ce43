#pragma once
// The change requests a change block records (see PhotoLibrary::performChanges).
//
// A change block only records; nothing touches the library until the block has returned.
// The library then applies every request, in the order recorded, as one transaction: either
// all of them land, or none does and no copied file is left behind.
#include <filesystem>
#include <string>
#include <vector>

namespace vf::photos {

class ChangeRequests {
public:
    // Adds the movie at `file` as a new video asset. The file is copied into the library
    // folder when the block is applied; the original stays where it is. The file must be a
    // movie with a video track, or the whole block fails.
    // Returns the placeholder's local identifier: later requests of the same block may name
    // it (e.g. addAssets), and after success it is the new asset's local identifier.
    std::string createVideoAsset(const std::filesystem::path& file);

    // Creates an album with `title` (any text; titles need not be unique). Returns the
    // placeholder's local identifier, usable like createVideoAsset's.
    std::string createAlbum(const std::string& title);

    // Appends assets to the end of an album, in the given order. Assets already in the album
    // keep their place. Unknown album or asset identifiers fail the block.
    void addAssets(const std::string& albumIdentifier, const std::vector<std::string>& assetIdentifiers);

    // Appends assets to the first album titled exactly `title`, creating that album when the
    // library has none. The look-up and the creation happen inside the block's transaction,
    // so blocks applied at the same time (from any thread or process) never make two albums
    // of one title this way.
    void addAssetsToAlbumTitled(const std::string& title, const std::vector<std::string>& assetIdentifiers);

    // Removes assets (and their files) from the library and from every album.
    // Unknown identifiers fail the block.
    void deleteAssets(const std::vector<std::string>& assetIdentifiers);

    bool empty() const { return requests_.empty(); }

    // What was recorded; read by the library when it applies the block.
    enum class Kind { CreateVideoAsset, CreateAlbum, AddAssets, AddAssetsToAlbumTitled, DeleteAssets };
    struct Request {
        Kind kind;
        std::string identifier;          // created asset/album, or the album added to
        std::filesystem::path file;      // CreateVideoAsset
        std::string title;               // CreateAlbum, AddAssetsToAlbumTitled
        std::vector<std::string> assets; // AddAssets, AddAssetsToAlbumTitled, DeleteAssets
    };
    const std::vector<Request>& requests() const { return requests_; }

private:
    std::vector<Request> requests_;
};

}  // namespace vf::photos
