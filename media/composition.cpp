/*
 * Edits tracks as ordered lists of segments, each tying a range of source time to a range of
 * composition time. The edits share one pattern: cut segments at the edges of the range so that
 * each lies wholly inside or outside it, then move, drop or rescale whole segments. Segments
 * follow one another from time zero without holes, since gaps are stored as segments without a
 * source; the track's length is therefore the end of its last segment. Speed is not stored
 * anywhere: it is the ratio of a segment's two durations.
 */
#include "media/composition.h"

#include <algorithm>

namespace vf::media {
namespace {

// x * num / den where num and den are durations; exact up to the last tick of x.
Time scaleBy(const Time& x, const Time& num, const Time& den) {
    // Equal durations mean normal speed, and returning x untouched avoids any rounding.
    if (num == den) return x;
    if (!num.isNumeric() || !den.isNumeric() || den.value == 0) return Time::invalid();
    // Bring num and den to one timescale so their ratio is a ratio of integers.
    const Time n = num.convertScale(std::max(num.timescale, den.timescale));
    // For example, 30/30 over 300/600 becomes 600/600 over 300/600, a ratio of 600 to 300, so x
    // doubles.
    const Time d = den.convertScale(std::max(num.timescale, den.timescale));
    if (num.timescale == den.timescale) return multiplyByRatio(x, num.value, den.value);
    return multiplyByRatio(x, n.value, d.value);
}

}  // namespace

// With 4 s of source shown over 2 s of composition from 10 s on, t = 11 s is 1 s in, which maps to
// 2 s past the source start.
Time CompositionSegment::sourceTimeAt(const Time& t) const {
    return sourceRange.start + scaleBy(t - targetRange.start, sourceRange.duration, targetRange.duration);
}

Time CompositionSegment::targetTimeAt(const Time& s) const {
    return targetRange.start + scaleBy(s - sourceRange.start, targetRange.duration, sourceRange.duration);
}

TimeRange CompositionTrack::timeRange() const {
    if (segments_.empty()) return TimeRange::make(Time::zero(), Time::zero());
    return TimeRange::fromTimeToTime(Time::zero(), segments_.back().targetRange.end());
}

// A track holding only gaps counts as empty even though its timeRange has a length.
bool CompositionTrack::isEmpty() const {
    return std::all_of(segments_.begin(), segments_.end(), [](const auto& s) { return s.isEmpty(); });
}

QSize CompositionTrack::naturalSize() const {
    for (const auto& s : segments_) {
        if (s.source) return s.source->naturalSize();
    }
    return {};
}

float CompositionTrack::nominalFrameRate() const {
    for (const auto& s : segments_) {
        if (s.source) return s.source->nominalFrameRate();
    }
    return 0;
}

const CompositionSegment* CompositionTrack::segmentForTime(const Time& t) const {
    for (const auto& s : segments_) {
        if (s.targetRange.containsTime(t)) return &s;
    }
    return nullptr;
}

// Cuts the segment that strictly contains t into two that meet at t and play as before. A time on
// a boundary or past the end changes nothing, so callers need not check first.
void CompositionTrack::splitAt(const Time& t) {
    for (size_t i = 0; i < segments_.size(); ++i) {
        CompositionSegment& s = segments_[i];
        if (!(s.targetRange.start < t && t < s.targetRange.end())) continue;
        CompositionSegment tail = s;
        // The source time must be worked out, and the tail given its ends, before s is shortened
        // below, because both read the uncut ranges.
        const Time sourceSplit = s.isEmpty() ? t : s.sourceTimeAt(t);
        tail.targetRange = TimeRange::fromTimeToTime(t, s.targetRange.end());
        tail.sourceRange = TimeRange::fromTimeToTime(sourceSplit, s.sourceRange.end());
        s.targetRange = TimeRange::fromTimeToTime(s.targetRange.start, t);
        s.sourceRange = TimeRange::fromTimeToTime(s.sourceRange.start, sourceSplit);
        // The insertion may reallocate the vector and leave s dangling, so s must not be used
        // after it. Segments do not overlap, so no other one can contain t.
        segments_.insert(segments_.begin() + long(i) + 1, tail);
        return;
    }
}

bool CompositionTrack::insertTimeRange(const TimeRange& range, const AssetTrack& track, const Time& at,
                                       MediaError* error) {
    const auto fail = [&](const std::string& why) {
        if (error) *error = {MediaErrorCode::InvalidArgument, why};
        return false;
    };
    // All the checks come before the first change to segments_, so a refused insertion leaves the
    // track as it was.
    if (!range.isValid() || !range.start.isNumeric() || !range.duration.isNumeric() || !at.isNumeric() ||
        at < Time::zero()) {
        return fail("The time range to insert is not valid.");
    }
    if (track.mediaType() != mediaType_) return fail("The track to insert is of another media type.");
    const TimeRange available = range.intersection(track.timeRange());
    if (available.isEmpty()) return fail("The time range to insert lies outside the source track.");

    // What lies before the range's start in the request keeps its place: the media that
    // exists lands where it would have landed.
    const Time landing = at + (available.start - range.start);
    const Time end = timeRange().end();
    // Landing past the end needs a gap first, or the list would have a hole that timeRange and the
    // later edits do not expect.
    if (end < landing) insertEmptyTimeRange(TimeRange::fromTimeToTime(end, landing));
    splitAt(landing);
    CompositionSegment segment{track, available, TimeRange::make(landing, available.duration)};
    // After the split no segment straddles the landing time. One that starts exactly there is
    // pushed back, so the new media goes before it.
    auto pos = std::find_if(segments_.begin(), segments_.end(),
                            [&](const auto& s) { return landing <= s.targetRange.start; });
    for (auto it = pos; it != segments_.end(); ++it) it->targetRange.start = it->targetRange.start + available.duration;
    segments_.insert(pos, segment);
    return true;
}

void CompositionTrack::insertEmptyTimeRange(const TimeRange& range) {
    if (range.isEmpty() || !range.start.isNumeric() || range.start < Time::zero()) return;
    const Time end = timeRange().end();
    Time start = range.start;
    Time duration = range.duration;
    if (end < start) {  // the gap before the empty range is empty too
        // If the track ends at 4 s and the gap asked for is 6 to 8 s, the gap becomes 4 to 8 s:
        // start 4, duration 4.
        duration = range.end() - end;
        start = end;
    }
    splitAt(start);
    auto pos = std::find_if(segments_.begin(), segments_.end(),
                            [&](const auto& s) { return start <= s.targetRange.start; });
    for (auto it = pos; it != segments_.end(); ++it) it->targetRange.start = it->targetRange.start + duration;
    CompositionSegment gap{std::nullopt, TimeRange::make(start, duration), TimeRange::make(start, duration)};
    // Two neighbouring gaps are one gap.
    if (pos != segments_.begin() && std::prev(pos)->isEmpty() && std::prev(pos)->targetRange.end() == start) {
        std::prev(pos)->targetRange.duration = std::prev(pos)->targetRange.duration + duration;
        std::prev(pos)->sourceRange.duration = std::prev(pos)->targetRange.duration;
        return;
    }
    segments_.insert(pos, gap);
}

void CompositionTrack::removeTimeRange(const TimeRange& range) {
    if (range.isEmpty()) return;
    splitAt(range.start);
    splitAt(range.end());
    std::vector<CompositionSegment> kept;
    for (auto& s : segments_) {
        // The two splits make testing the start enough. Removing 2 to 5 s from one 10 s segment
        // cuts it into 0-2, 2-5 and 5-10; the middle is dropped and the last moves to 2-7.
        if (range.containsTime(s.targetRange.start)) continue;
        if (range.end() <= s.targetRange.start) s.targetRange.start = s.targetRange.start - range.duration;
        kept.push_back(s);
    }
    // Gaps left at the end are dropped too, so the track can get shorter by more than the range
    // removed.
    segments_ = std::move(kept);
    while (!segments_.empty() && segments_.back().isEmpty()) segments_.pop_back();
}

bool CompositionTrack::scaleTimeRange(const TimeRange& range, const Time& duration) {
    if (range.isEmpty() || !duration.isNumeric() || duration <= Time::zero()) return false;
    const Time trackEnd = timeRange().end();
    if (trackEnd <= range.start) return false;
    const Time rangeEnd = min(range.end(), trackEnd);
    // Only the part of the range the track covers is scaled, by the ratio asked for.
    const Time covered = rangeEnd - range.start;
    // On a track ending at 8 s, scaling 6-10 s to last 2 s covers only 2 s of the 4, so those
    // become 2 * 2 / 4 = 1 s.
    const Time newCovered = scaleBy(covered, duration, range.duration);
    splitAt(range.start);
    splitAt(rangeEnd);
    for (auto& s : segments_) {
        const Time oldStart = s.targetRange.start;
        const Time oldEnd = s.targetRange.end();
        // Segments after the range shift by the change in length; those before it match neither
        // branch and stay put.
        if (rangeEnd <= oldStart) {
            s.targetRange.start = oldStart + (newCovered - covered);
        } else if (range.start <= oldStart) {
            // Start and end from the range start, so rounding never accumulates.
            const Time newStart = range.start + scaleBy(oldStart - range.start, newCovered, covered);
            // One segment's end and the next one's start are the same input to the same formula,
            // so they still meet after rounding.
            const Time newEnd = range.start + scaleBy(oldEnd - range.start, newCovered, covered);
            // Only the target range changes for media; keeping the source range is what alters the
            // speed.
            s.targetRange = TimeRange::fromTimeToTime(newStart, newEnd);
            if (s.isEmpty()) s.sourceRange = s.targetRange;
        }
    }
    return true;
}

std::shared_ptr<Composition> Composition::fromAsset(const std::shared_ptr<Asset>& asset) {
    auto comp = composition();
    if (!asset) return comp;
    for (const auto& src : asset->tracks()) {
        if (src.mediaType() == MediaType::Other) continue;
        auto track = comp->addMutableTrackWithMediaType(src.mediaType(), src.trackID());
        if (!track) continue;
        const TimeRange r = src.timeRange();
        // Inserting at the track's own start keeps the tracks in sync: sound that begins at 0.5 s
        // gets a gap from 0 to 0.5 s before it.
        if (!r.isEmpty()) track->insertTimeRange(r, src, r.start);
        track->setPreferredTransform(src.preferredTransform());
    }
    return comp;
}

std::shared_ptr<CompositionTrack> Composition::addMutableTrackWithMediaType(MediaType type, int preferredTrackID) {
    if (preferredTrackID != kInvalidTrackID && (preferredTrackID < 0 || trackWithTrackID(preferredTrackID))) {
        return nullptr;
    }
    int id = preferredTrackID;
    if (id == kInvalidTrackID) {
        id = 1;
        // One above the highest ID in use, so IDs 1 and 3 give 4, not 2. The ID of a removed
        // highest track can be given out again.
        for (const auto& t : tracks_) id = std::max(id, t->trackID() + 1);
    }
    tracks_.push_back(std::make_shared<CompositionTrack>(id, type));
    return tracks_.back();
}

void Composition::removeTrack(const std::shared_ptr<CompositionTrack>& track) {
    tracks_.erase(std::remove(tracks_.begin(), tracks_.end(), track), tracks_.end());
}

std::vector<std::shared_ptr<CompositionTrack>> Composition::tracksWithMediaType(MediaType type) const {
    std::vector<std::shared_ptr<CompositionTrack>> out;
    for (const auto& t : tracks_) {
        if (t->mediaType() == type) out.push_back(t);
    }
    return out;
}

std::shared_ptr<CompositionTrack> Composition::trackWithTrackID(int trackID) const {
    for (const auto& t : tracks_) {
        if (t->trackID() == trackID) return t;
    }
    return nullptr;
}

// Gaps count towards the length; with no tracks the result is zero.
Time Composition::duration() const {
    Time d = Time::zero();
    for (const auto& t : tracks_) d = max(d, t->timeRange().end());
    return d;
}

}  // namespace vf::media
