#pragma once
// A movie (or sound) file opened for reading: its duration and its tracks.
//
//   auto asset = Asset::assetWithURL(QUrl::fromLocalFile(path));
//   auto video = asset->tracksWithMediaType(MediaType::Video);   // track order; take [0]
//
// Opening never fails hard: a missing, empty, damaged or foreign file gives an asset with no
// tracks, a zero duration and `error()` describing why. The file stays open for the asset's
// life, so deleting its path afterwards does not take the movie away from the asset.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QSize>
#include <QUrl>

#include "media/affine_transform.h"
#include "media/media_error.h"
#include "media/time.h"

namespace vf::media {

namespace detail {
class SourceFile;
}

enum class MediaType { Video, Audio, Other };

class Asset;

// What a file says about one of its tracks (a plain value).
struct AssetTrackInfo {
    int trackID = 0;       // the file's track ID (1-based, unique in the file)
    int streamIndex = -1;  // libavformat's stream index
    MediaType mediaType = MediaType::Other;
    // Frame size in square pixels, before the preferred transform. Stored frames with
    // non-square pixels are stretched to this size when decoded.
    QSize naturalSize;
    QSize storedSize;      // coded frame size as stored
    AffineTransform preferredTransform;  // normalised, see normalizedTrackTransform()
    TimeRange timeRange;   // presentation range in the track's own timescale
    // The stream timestamp (as a time) of the asset's time 0: the file's start. Files whose
    // streams all start late (MPEG-TS, fragmented MP4) start at 0 all the same, and the
    // streams keep their offsets to each other. Readers subtract it from stream times.
    Time streamOrigin = Time::zero();
    float nominalFrameRate = 0;
    std::string codecName;
};

// A track of an asset. Copies share the asset, which stays open while any copy lives.
class AssetTrack {
public:
    AssetTrack(std::shared_ptr<const Asset> asset, const AssetTrackInfo& info) : asset_(std::move(asset)), info_(info) {}

    int trackID() const { return info_.trackID; }
    MediaType mediaType() const { return info_.mediaType; }
    QSize naturalSize() const { return info_.naturalSize; }
    AffineTransform preferredTransform() const { return info_.preferredTransform; }
    TimeRange timeRange() const { return info_.timeRange; }
    float nominalFrameRate() const { return info_.nominalFrameRate; }
    const AssetTrackInfo& info() const { return info_; }
    const std::shared_ptr<const Asset>& asset() const { return asset_; }

private:
    std::shared_ptr<const Asset> asset_;
    AssetTrackInfo info_;
};

class Asset : public std::enable_shared_from_this<Asset> {
public:
    static std::shared_ptr<Asset> assetWithURL(const QUrl& url);
    // A path, a file:// URL or another URL libavformat reads.
    static std::shared_ptr<Asset> open(const std::string& pathOrUrl);

    const std::string& location() const { return location_; }
    // The movie's length: the end of its longest track, in that track's timescale.
    Time duration() const { return duration_; }
    // Tracks of one type in track order.
    std::vector<AssetTrack> tracksWithMediaType(MediaType type) const;
    std::vector<AssetTrack> tracks() const;
    std::optional<AssetTrack> trackWithTrackID(int trackID) const;
    // Set when the file could not be read; the asset then has no tracks.
    const MediaError& error() const { return error_; }
    bool isReadable() const { return !error_; }

    // Internal: the open file behind the asset (null when it could not be opened).
    const std::shared_ptr<detail::SourceFile>& sourceFile() const { return file_; }

    Asset(const Asset&) = delete;
    Asset& operator=(const Asset&) = delete;
    ~Asset();

private:
    Asset() = default;
    std::string location_;
    std::shared_ptr<detail::SourceFile> file_;
    Time duration_ = Time::zero();
    std::vector<AssetTrackInfo> tracks_;
    MediaError error_;
};

}  // namespace vf::media
