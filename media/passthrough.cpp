// The stream-copy export: compressed packets copied from the source, cut to the range.
//
// The copy starts at a key frame shown at or before the range start (a decoder needs it) and
// gives those lead-in packets negative times; the muxer then writes an edit list so that
// playback starts at the range start. Where the start falls between two pictures, the range
// starts at the earlier one's start instead, so the picture on screen at the start is the
// first one shown (and the sound moves with it), by at most one picture of the movie's rate
// (a picture held longer is shown from the start asked). Video stops after the last packet decoded
// before the range end (see PictureCopyRange); with reordered pictures (B-frames) some
// packets before it show after the end, and they stay (earlier pictures may refer to them),
// so the edit list is cut at the range end once the file is written. Sound stops at the
// range end. A copy that would lose a track the window has is re-encoded instead.
#include <algorithm>
#include <optional>
#include <vector>

#include "media/demuxer.h"
#include "media/export_hold.h"
#include "media/output_file.h"
#include "media/picture_copy_range.h"
#include "media/transcode.h"
#include "media/video_track_reader.h"

namespace vf::media::detail {
namespace {

struct CopiedStream {
    const CompositionTrack* track = nullptr;
    int sourceIndex = -1;
    AVStream* out = nullptr;
    AVRational timeBase{1, 1};
    Time origin;                   // the stream time of the asset's 0
    Time sourceStart, sourceZero;  // asset times of the range start and of output time 0
    Time sourceEnd, targetEnd;     // asset time of the range end, and its output time
    int64_t start = 0, end = 0;    // the range in the source stream's time base
    int64_t outputZero = 0;        // the source stream's time at output time 0
    bool seek = false;             // the range starts after the stream's start
    Time shownUntil;               // output time the stream stops showing
    bool done = false;
    bool isVideo = false;
    int64_t written = 0;           // packets copied
    std::optional<PictureCopyRange> pictures;  // set for the video stream

    // Sets the stream times from the asset times, with the range starting `earlier` than asked.
    void place(const Time& earlier) {
        start = timestampFromTime(sourceStart - earlier + origin, timeBase);
        end = timestampFromTime(sourceEnd + origin, timeBase);
        outputZero = timestampFromTime(sourceZero - earlier + origin, timeBase);
        shownUntil = targetEnd + earlier;
    }
};

}  // namespace

MediaError runPassthrough(const ExportJob& job, bool& notPossible) {
    notPossible = true;
    if (job.videoComposition || job.fileType == FileType::AppleM4A) return {};
    // Every track to copy must show one unscaled range of one file, at the same offset.
    std::shared_ptr<const Asset> asset;
    Time offset = Time::invalid();  // source time minus output time
    std::vector<std::pair<std::shared_ptr<CompositionTrack>, CompositionSegment>> picks;
    for (MediaType type : {MediaType::Video, MediaType::Audio}) {
        for (const auto& track : job.composition->tracksWithMediaType(type)) {
            if (track->isEmpty()) continue;
            const auto segments = segmentsInRange(*track, job.timeRange);
            if (segments.empty()) break;
            // A stream that starts after the file's start (its offset to the others, as
            // MPEG-TS and fragmented MP4 have them) shows as an empty stretch before it:
            // the copy keeps that offset.
            const bool lateStart = segments.size() == 2 && segments[0].isEmpty() && !segments[1].isEmpty() &&
                                   segments[1].sourceRange.start == segments[1].source->timeRange().start;
            if ((segments.size() != 1 && !lateStart) || segments[0].isEmpty() != lateStart) return {};
            const CompositionSegment& s = segments.back();
            if (s.sourceRange.duration != s.targetRange.duration) return {};
            const Time o = s.sourceRange.start - s.targetRange.start;
            if (asset && (asset != s.source->asset() || o != offset)) return {};
            asset = s.source->asset();
            offset = o;
            picks.emplace_back(track, s);
            break;  // the first track of each type
        }
    }
    if (!asset) return {};

    MediaError error;
    // The asset has probed the file already: no need to decode its first packets again.
    auto demuxer = Demuxer::open(asset->sourceFile(), error, StreamInfo::ReuseProbe);
    if (!demuxer) {
        notPossible = false;
        return error;
    }
    AVFormatContext* in = demuxer->context();
    auto out = OutputFile::create(job.writePath, job.fileType, error);
    if (!out) {
        notPossible = false;
        return error;
    }
    std::vector<CopiedStream> streams;
    for (const auto& [track, seg] : picks) {
        const int index = seg.source->info().streamIndex;
        const AVStream* st = in->streams[index];
        if (!out->canHold(st)) return {};  // re-encode instead
        CopiedStream c;
        c.track = track.get();
        c.sourceIndex = index;
        c.timeBase = st->time_base;
        c.isVideo = track->mediaType() == MediaType::Video;
        // Stream times: the asset's time plus the stream time of its 0.
        c.origin = seg.source->info().streamOrigin;
        c.sourceStart = seg.sourceRange.start;
        c.sourceEnd = seg.sourceRange.end();
        c.sourceZero = offset;
        c.targetEnd = seg.targetRange.end();
        c.place(Time::zero());
        c.seek = seg.source->timeRange().start < seg.sourceRange.start;
        streams.push_back(c);
    }
    notPossible = false;

    // The video decides where the copy starts: at the picture on screen at the range start,
    // which may start a little before it. Every stream then starts that much earlier.
    auto video = std::find_if(streams.begin(), streams.end(), [](const auto& c) { return c.isVideo; });
    if (video != streams.end()) {
        CopiedStream& v = *video;
        v.pictures = PictureCopyRange::plan(asset->sourceFile(), v.sourceIndex, v.start, v.end, !v.seek);
        if (!v.pictures->decodesAPicture()) return noPictureFailure(asset->sourceFile()->location());
        const Time earlier = v.sourceStart + v.origin - timeFromTimestamp(v.pictures->shownFrom(), v.timeBase);
        // Never by more than one picture of the movie's rate: a long held picture (a slow-
        // motion movie's first) stays on screen from the start asked, the edit list starting
        // inside it, or the cut would grow by most of that picture.
        const float rate = video->track->nominalFrameRate();
        const Time onePicture = Time::makeWithSeconds(rate > 0 ? 1.0 / rate : 1.0 / 30, 600000);
        if (earlier > Time::zero() && earlier <= onePicture) {
            for (auto& c : streams) c.place(earlier);
        }
    }
    for (auto& c : streams) {
        c.out = out->addCopiedStream(in->streams[c.sourceIndex]);
        if (c.isVideo) OutputFile::setDisplayMatrix(c.out, c.track->preferredTransform());
        out->limitShownDuration(c.out, c.shownUntil);
    }
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const bool used = std::any_of(streams.begin(), streams.end(), [&](const auto& c) { return c.sourceIndex == int(i); });
        in->streams[i]->discard = used ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    if (!out->writeHeader(job.optimizeForNetworkUse, error)) return error;

    // Seek on the video stream (its key frames decide where the copy can start).
    if (video != streams.end()) {
        video->pictures->seek(in);
    } else if (streams.front().seek) {
        av_seek_frame(in, streams.front().sourceIndex, streams.front().start, AVSEEK_FLAG_BACKWARD);
    }

    PacketPtr pkt = makePacket();
    const double total = std::max(1e-9, job.timeRange.duration.seconds());
    while (!std::all_of(streams.begin(), streams.end(), [](const auto& c) { return c.done; })) {
        if (job.cancelled && job.cancelled->load()) return {MediaErrorCode::Cancelled, "The export was cancelled."};
        const int rc = av_read_frame(in, pkt.get());
        if (rc < 0) {
            error = demuxer->readFailure(rc);
            if (error) return error;
            break;
        }
        auto it = std::find_if(streams.begin(), streams.end(), [&](const auto& c) { return c.sourceIndex == pkt->stream_index; });
        if (it == streams.end() || it->done) {
            av_packet_unref(pkt.get());
            continue;
        }
        CopiedStream& c = *it;
        const int64_t pts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        bool keep = true;
        if (c.pictures) {
            const auto step = c.pictures->step(*pkt);
            keep = step == PictureCopyRange::Step::Copy;
            c.done = step == PictureCopyRange::Step::End;
        } else {
            const int64_t packetEnd = pts + std::max<int64_t>(pkt->duration, 0);
            if (packetEnd <= c.start) keep = false;
            if (pts >= c.end) {
                c.done = true;
                keep = false;
            }
        }
        if (keep) {
            // Lead-in pictures the source hides with its own edit list stay hidden: they get
            // times before the range start, and the new edit list skips them too.
            if (c.pictures) {
                c.pictures->retime(*pkt, c.outputZero);
            } else {
                if (pkt->pts != AV_NOPTS_VALUE) pkt->pts -= c.outputZero;
                if (pkt->dts != AV_NOPTS_VALUE) pkt->dts -= c.outputZero;
            }
            pkt->stream_index = c.out->index;
            pkt->pos = -1;
            if (job.progress) {
                reportExportProgress(job.progress, job.cancelled,
                                     float(std::clamp(double(pts - c.start) * av_q2d(c.timeBase) / total, 0.0, 0.99)));
            }
            if (!out->write(pkt.get(), c.timeBase, error)) return error;
            ++c.written;
        }
        av_packet_unref(pkt.get());
    }
    // A track of the window with nothing copied (no key frame reached, a stream the seek
    // skipped) would leave a movie without its picture or sound: it is re-encoded instead.
    if (std::any_of(streams.begin(), streams.end(), [](const auto& c) { return c.written == 0; })) {
        notPossible = true;
        return {};
    }
    out->finish(error);
    return error;
}

}  // namespace vf::media::detail
