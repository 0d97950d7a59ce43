// Opening a movie and decoding its first pictures and sound, through the classes the app's
// player and export use: the asset, a composition of it, and the video and audio track readers.
// Bounded per input: at most 10 pictures and 1 s of sound.
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include <QSize>

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/log.h>
}

#include "fuzz/fuzz_input_file.h"
#include "media/asset.h"
#include "media/audio_track_reader.h"
#include "media/composition.h"
#include "media/frame_convert.h"
#include "media/video_track_reader.h"

namespace {

using namespace vf::media;

constexpr int kMaxPictures = 10;
constexpr int kSampleRate = 44100;
const QSize kPreview(640, 640);

void decodePictures(const Composition& composition) {
    const auto tracks = composition.tracksWithMediaType(MediaType::Video);
    if (tracks.empty() || tracks.front()->isEmpty()) return;
    const CompositionTrack& track = *tracks.front();
    const TimeRange range = track.timeRange();
    detail::VideoTrackReader reader(detail::segmentsInRange(track, range), range.duration);
    detail::PictureConverter converter(detail::PictureConverter::Rounding::Preview);
    detail::TimedFrame frame;
    MediaError error;
    for (int i = 0; i < kMaxPictures && reader.next(frame, error); ++i) {
        // At a preview's size, as the player and thumbnails convert: a 6K picture converted
        // at full size ten times is slow work, not a fault.
        if (frame.frame) (void)converter.toImage(frame.frame.get(), track.naturalSize().scaled(kPreview, Qt::KeepAspectRatio));
    }
}

void decodeSound(const Composition& composition) {
    const auto tracks = composition.tracksWithMediaType(MediaType::Audio);
    if (tracks.empty() || tracks.front()->isEmpty()) return;
    const CompositionTrack& track = *tracks.front();
    const TimeRange range = TimeRange::make(Time::zero(), min(track.timeRange().end(), Time::make(1, 1)));
    if (range.isEmpty()) return;
    const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    detail::AudioTrackReader reader(detail::segmentsInRange(track, range), range.duration, kSampleRate, stereo);
    detail::AudioFifoPtr fifo(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 2, kSampleRate / 10));
    MediaError error;
    // The player's way: a tenth of a second at a time, each drained before the next.
    while (!reader.atEnd() && reader.read(fifo.get(), kSampleRate / 10, error)) {
        if (av_audio_fifo_size(fifo.get()) == 0) break;
        av_audio_fifo_drain(fifo.get(), av_audio_fifo_size(fifo.get()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The libraries' complaints about broken input are expected by the thousand; the media
    // layer sets its own log level, so the messages are dropped at the callback instead.
    av_log_set_callback([](void*, int, const char*, va_list) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto asset = Asset::open(vf::fuzz::writeInputFile(data, size));
    if (!asset || !asset->isReadable()) return 0;
    const auto composition = Composition::fromAsset(asset);
    if (!composition) return 0;
    decodePictures(*composition);
    decodeSound(*composition);
    return 0;
}
