#include "media/picture_copy_range.h"

#include "media/key_frame_seek.h"
#include "media/segment_stream.h"

#include <algorithm>
#include <limits>

namespace vf::media::detail {
namespace {

int64_t presentationTime(const AVPacket& p) { return p.pts != AV_NOPTS_VALUE ? p.pts : p.dts; }
int64_t decodeTime(const AVPacket& p) { return p.dts != AV_NOPTS_VALUE ? p.dts : p.pts; }

// The next packet of stream `index`; false at the end or on a read error.
bool nextPacket(AVFormatContext* in, int index, AVPacket* packet) {
    for (;;) {
        av_packet_unref(packet);
        if (av_read_frame(in, packet) < 0) return false;
        if (packet->stream_index == index) return true;
    }
}

// How much later than its display time any of the stream's last packets is decoded (0 when
// none is). The reader's own shift covers all but the last two runs of composition offsets,
// which belong to the last few packets; a stream without an index is not searched.
int64_t lastPacketsDecodeLead(AVFormatContext* in, int index) {
    constexpr int kTailPackets = 64;
    AVStream* st = in->streams[index];
    const int entries = avformat_index_get_entries_count(st);
    if (entries <= 0) return 0;
    const AVIndexEntry* from = avformat_index_get_entry(st, std::max(0, entries - kTailPackets));
    if (!from || av_seek_frame(in, index, from->timestamp, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0) return 0;
    PacketPtr packet = makePacket();
    int64_t lead = 0;
    for (int read = 0; read < 4 * kTailPackets && nextPacket(in, index, packet.get()); ++read) {
        if (packet->pts != AV_NOPTS_VALUE && packet->dts != AV_NOPTS_VALUE) lead = std::max(lead, packet->dts - packet->pts);
    }
    return lead;
}

// Whether stream `index` gives a picture when decoded from where the copy starts (only the
// first picture is decoded). A codec the libraries cannot decode is given the benefit of the doubt.
bool firstPictureDecodes(const std::shared_ptr<SourceFile>& file, int index, bool seek, int64_t target) {
    MediaError error;
    auto demuxer = Demuxer::open(file, error, StreamInfo::ReuseProbe);
    if (!demuxer) return false;
    AVFormatContext* in = demuxer->context();
    for (unsigned i = 0; i < in->nb_streams; ++i) in->streams[i]->discard = int(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    if (!avcodec_find_decoder(in->streams[index]->codecpar->codec_id)) return true;
    CodecContextPtr decoder = openDecoder(in->streams[index], error);
    if (!decoder) return false;
    if (seek) av_seek_frame(in, index, target, AVSEEK_FLAG_BACKWARD);
    PacketPtr packet = makePacket();
    FramePtr frame = makeFrame();
    // Enough packets for any decoder's delay (frame threads, reordering) to give its first picture.
    for (int packets = 0; packets < 1000 && nextPacket(in, index, packet.get()); ++packets) {
        avcodec_send_packet(decoder.get(), packet.get());
        av_packet_unref(packet.get());
        if (avcodec_receive_frame(decoder.get(), frame.get()) == 0) return true;
    }
    avcodec_send_packet(decoder.get(), nullptr);
    return avcodec_receive_frame(decoder.get(), frame.get()) == 0;
}

}  // namespace

PictureCopyRange PictureCopyRange::plan(const std::shared_ptr<SourceFile>& file, int index, int64_t start,
                                        int64_t end, bool fromFirstPacket) {
    PictureCopyRange r;
    r.index_ = index;
    r.end_ = end;
    r.shownFrom_ = start;
    // Without a look ahead: from the key frame a seek to the start finds.
    r.seek_ = !fromFirstPacket;
    r.seekTarget_ = start;
    r.keyPts_ = std::numeric_limits<int64_t>::min();

    MediaError error;
    auto demuxer = Demuxer::open(file, error, StreamInfo::ReuseProbe);
    if (!demuxer || index < 0 || unsigned(index) >= demuxer->context()->nb_streams) return r;
    AVFormatContext* in = demuxer->context();
    for (unsigned i = 0; i < in->nb_streams; ++i) in->streams[i]->discard = int(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    r.decodeLead_ = lastPacketsDecodeLead(in, index);
    if (fromFirstPacket) {
        r.decodes_ = firstPictureDecodes(file, index, false, 0);
        return r;
    }

    // The key frame: the last one shown at or before the start.
    const auto key = findKeyFrameAtOrBefore(in, index, start, r.decodeLead_);
    if (!key) {  // untimed: no look ahead
        r.decodes_ = firstPictureDecodes(file, index, true, start);
        return r;
    }
    r.keyPts_ = key->pts;
    r.seekTarget_ = key->seekTarget;
    r.decodes_ = firstPictureDecodes(file, index, true, r.seekTarget_);
    if (r.keyPts_ > start) return r;  // nothing decodable is on screen at the start

    // The picture on screen at the start: the latest one shown at or before it. Packets
    // decoded after the start show after it. (Matroska gives the first few packets no decode
    // time: they are looked at all the same.)
    r.shownFrom_ = r.keyPts_;
    PacketPtr packet = makePacket();
    KeyFrameGate gate;
    gate.waitFor(r.keyPts_);
    if (!seekBackward(in, index, r.seekTarget_)) return r;
    while (nextPacket(in, index, packet.get()) && !gate.admits(*packet)) {
    }
    for (int untimed = 0; untimed < 64 && nextPacket(in, index, packet.get()) && packet->pts != AV_NOPTS_VALUE;) {
        if (packet->dts == AV_NOPTS_VALUE) {
            ++untimed;
        } else if (packet->dts - r.decodeLead_ > start) {
            break;
        }
        if (packet->pts <= start) r.shownFrom_ = std::max(r.shownFrom_, packet->pts);
    }
    return r;
}

void PictureCopyRange::seek(AVFormatContext* in) const {
    if (seek_) seekBackward(in, index_, seekTarget_);
}

PictureCopyRange::Step PictureCopyRange::step(const AVPacket& packet) {
    if (!started_) {
        // Nothing before the key frame can be decoded; a seek may land before it.
        if (!(packet.flags & AV_PKT_FLAG_KEY) || presentationTime(packet) < keyPts_) return Step::Skip;
        started_ = true;
    }
    const int64_t dts = decodeTime(packet);
    return dts != AV_NOPTS_VALUE && dts - decodeLead_ >= end_ ? Step::End : Step::Copy;
}

void PictureCopyRange::retime(AVPacket& packet, int64_t outputZero) const {
    if (packet.pts != AV_NOPTS_VALUE) packet.pts -= outputZero;
    if (packet.dts != AV_NOPTS_VALUE) packet.dts -= outputZero + decodeLead_;
}

}  // namespace vf::media::detail
