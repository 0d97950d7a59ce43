/*
 * Each call appends one Request and leaves the fields its kind does not use empty. Nothing is
 * checked here, so a bad path or identifier only shows when the block is applied.
 */
#include "platform/photos/change_requests.h"

#include "platform/photos/library_layout.h"

namespace vf::photos {

std::string ChangeRequests::createVideoAsset(const std::filesystem::path& file) {
    // The identifier is drawn while recording, so later requests of the block can already name the
    // asset.
    Request r{Kind::CreateVideoAsset, newLocalIdentifier(), file, {}, {}};
    requests_.push_back(r);
    return r.identifier;
}

std::string ChangeRequests::createAlbum(const std::string& title) {
    Request r{Kind::CreateAlbum, newLocalIdentifier(), {}, title, {}};
    requests_.push_back(r);
    return r.identifier;
}

void ChangeRequests::addAssets(const std::string& albumIdentifier, const std::vector<std::string>& assetIdentifiers) {
    // An empty list is recorded too, and empty() then turns false.
    requests_.push_back({Kind::AddAssets, albumIdentifier, {}, {}, assetIdentifiers});
}

void ChangeRequests::addAssetsToAlbumTitled(const std::string& title,
                                            const std::vector<std::string>& assetIdentifiers) {
    requests_.push_back({Kind::AddAssetsToAlbumTitled, {}, {}, title, assetIdentifiers});
}

void ChangeRequests::deleteAssets(const std::vector<std::string>& assetIdentifiers) {
    requests_.push_back({Kind::DeleteAssets, {}, {}, {}, assetIdentifiers});
}

}  // namespace vf::photos
