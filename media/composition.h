#pragma once
// An editable movie made of pieces of other movies' tracks.
//
//   auto comp = Composition::composition();
//   auto video = comp->addMutableTrackWithMediaType(MediaType::Video);
//   video->insertTimeRange(TimeRange::make(Time::zero(), asset->duration()), srcTrack, Time::zero());
//   video->scaleTimeRange(video->timeRange(), multiplyByFloat64(asset->duration(), 0.5));  // 2x speed
//   video->setPreferredTransform(srcTrack.preferredTransform());
//
// A track is a list of segments on the composition's timeline. Each segment shows a range of
// one source track (or nothing: an empty segment) over a range of composition time; when the
// two lengths differ, the source plays faster or slower (sound keeps its pitch). Inserted
// media keeps its own timing: a range inserted at a time occupies the track from that time
// on and pushes what was there later.
#include <memory>
#include <optional>
#include <vector>

#include <QSize>

#include "media/affine_transform.h"
#include "media/asset.h"
#include "media/media_error.h"
#include "media/time.h"

namespace vf::media {

constexpr int kInvalidTrackID = 0;

struct CompositionSegment {
    std::optional<AssetTrack> source;  // nullopt: an empty stretch (black picture, silence)
    TimeRange sourceRange;             // in the source track's time
    TimeRange targetRange;             // in composition time

    bool isEmpty() const { return !source.has_value(); }
    // The source time shown at composition time t (t within targetRange).
    Time sourceTimeAt(const Time& t) const;
    // The composition time at which source time s is shown.
    Time targetTimeAt(const Time& s) const;
};

class CompositionTrack {
public:
    CompositionTrack(int trackID, MediaType type) : trackID_(trackID), mediaType_(type) {}

    int trackID() const { return trackID_; }
    MediaType mediaType() const { return mediaType_; }

    // Inserts `range` of `track` at composition time `at`. Parts of the range the source
    // track does not cover are left out (a short song inserted for a long movie gives what
    // the song has). Fails, changing nothing, when the range is invalid, lies wholly
    // outside the source track, or the media types differ.
    bool insertTimeRange(const TimeRange& range, const AssetTrack& track, const Time& at, MediaError* error = nullptr);
    // Inserts nothing (a gap) over `range`, pushing later media back.
    void insertEmptyTimeRange(const TimeRange& range);
    // Removes `range` from the track, pulling later media forward.
    void removeTimeRange(const TimeRange& range);
    // Makes `range` last `duration`: the media in it plays faster (shorter) or slower.
    bool scaleTimeRange(const TimeRange& range, const Time& duration);

    AffineTransform preferredTransform() const { return preferredTransform_; }
    void setPreferredTransform(const AffineTransform& t) { preferredTransform_ = t; }

    // From 0 to the end of the last segment.
    TimeRange timeRange() const;
    // Natural size and frame rate of the first source (video only).
    QSize naturalSize() const;
    float nominalFrameRate() const;
    bool isEmpty() const;
    const std::vector<CompositionSegment>& segments() const { return segments_; }
    // The segment showing composition time t, or null.
    const CompositionSegment* segmentForTime(const Time& t) const;

private:
    void splitAt(const Time& t);
    int trackID_;
    MediaType mediaType_;
    AffineTransform preferredTransform_;
    std::vector<CompositionSegment> segments_;
};

class Composition {
public:
    static std::shared_ptr<Composition> composition() { return std::make_shared<Composition>(); }
    // A composition holding every video and audio track of `asset` in full, at its own
    // times, with the same track IDs and preferred transforms.
    static std::shared_ptr<Composition> fromAsset(const std::shared_ptr<Asset>& asset);

    // kInvalidTrackID picks an unused ID; a taken ID gives null.
    std::shared_ptr<CompositionTrack> addMutableTrackWithMediaType(MediaType type, int preferredTrackID = kInvalidTrackID);
    void removeTrack(const std::shared_ptr<CompositionTrack>& track);
    std::vector<std::shared_ptr<CompositionTrack>> tracksWithMediaType(MediaType type) const;
    const std::vector<std::shared_ptr<CompositionTrack>>& tracks() const { return tracks_; }
    std::shared_ptr<CompositionTrack> trackWithTrackID(int trackID) const;
    // The end of the longest track.
    Time duration() const;

private:
    std::vector<std::shared_ptr<CompositionTrack>> tracks_;
};

}  // namespace vf::media
