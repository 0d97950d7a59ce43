/*
 * Copies the packets of a movie into a new mov file without decoding them, and attaches a rotation
 * matrix to each video stream. The streams are set up first, then come header, packets and
 * trailer, in the order the FFmpeg muxer requires. Everything goes to a ".part" file that replaces
 * the output only at the end, so a failure before that leaves an existing output untouched. The
 * small deleter types release the FFmpeg objects on every early return.
 */
#include "tools/resgen/display_matrix.h"

#include <QFile>
#include <cstdio>
#include <memory>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/log.h>
}

namespace vf::resgen {
namespace {

struct InputCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
// avformat_free_context() does not close the file, so that comes first. pb is still null if setup
// failed before avio_open().
struct OutputCloser {
    void operator()(AVFormatContext* c) const {
        if (c && c->pb) avio_closep(&c->pb);
        avformat_free_context(c);
    }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

bool fail(const char* what, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    std::fprintf(stderr, "resgen: %s: %s\n", what, text);
    return false;
}

}  // namespace

bool remuxAsPortraitRecording(const QString& input, const QString& output) {
    av_log_set_level(AV_LOG_WARNING);  // the muxer's progress notes are noise here
    const QByteArray in = QFile::encodeName(input);
    const QString partial = output + QStringLiteral(".part");
    const QByteArray out = QFile::encodeName(partial);

    AVFormatContext* rawIn = nullptr;
    int rc = avformat_open_input(&rawIn, in.constData(), nullptr, nullptr);
    if (rc < 0) return fail("open input", rc);
    std::unique_ptr<AVFormatContext, InputCloser> source(rawIn);
    if ((rc = avformat_find_stream_info(source.get(), nullptr)) < 0) return fail("read stream info", rc);

    AVFormatContext* rawOut = nullptr;
    // The format is named outright because the ".part" ending tells FFmpeg nothing.
    if ((rc = avformat_alloc_output_context2(&rawOut, nullptr, "mov", out.constData())) < 0) return fail("create output", rc);
    std::unique_ptr<AVFormatContext, OutputCloser> target(rawOut);

    for (unsigned i = 0; i < source->nb_streams; ++i) {
        const AVStream* from = source->streams[i];
        AVStream* to = avformat_new_stream(target.get(), nullptr);
        if (!to) return fail("add stream", AVERROR(ENOMEM));
        if ((rc = avcodec_parameters_copy(to->codecpar, from->codecpar)) < 0) return fail("copy stream parameters", rc);
        // Zero lets the mov muxer choose its own tag; one from another container might be refused.
        to->codecpar->codec_tag = 0;
        to->time_base = from->time_base;
        if (from->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            // Shown turned 90 degrees clockwise: matrix (0, 1, -1, 0), moved right by the stored
            // height so the turned picture starts at x = 0.
            auto* matrix = reinterpret_cast<int32_t*>(
                av_stream_new_side_data(to, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
            if (!matrix) return fail("add display matrix", AVERROR(ENOMEM));
            av_display_rotation_set(matrix, 90);
            // Set after the rotation call, which rewrites all nine entries. This is the x offset
            // in 16.16 fixed point: height 1080 gives 70778880.
            matrix[6] = from->codecpar->height * 65536;
        }
    }
    if ((rc = avio_open(&target->pb, out.constData(), AVIO_FLAG_WRITE)) < 0) return fail("open output", rc);
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "+faststart", 0);
    rc = avformat_write_header(target.get(), &options);
    av_dict_free(&options);
    if (rc < 0) return fail("write header", rc);

    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    while ((rc = av_read_frame(source.get(), packet.get())) >= 0) {
        const AVStream* from = source->streams[packet->stream_index];
        const AVStream* to = target->streams[packet->stream_index];
        // Writing the header may have changed the output stream's time base, so timestamps are
        // converted for each packet.
        av_packet_rescale_ts(packet.get(), from->time_base, to->time_base);
        packet->pos = -1;
        if ((rc = av_interleaved_write_frame(target.get(), packet.get())) < 0) return fail("write packet", rc);
    }
    // The loop ends on any negative code, and only end of file means that everything was read.
    if (rc != AVERROR_EOF) return fail("read packet", rc);
    if ((rc = av_write_trailer(target.get())) < 0) return fail("write trailer", rc);
    // Closes the file before the rename. The old output is removed next because QFile::rename()
    // does not overwrite.
    target.reset();
    QFile::remove(output);
    if (!QFile::rename(partial, output)) {
        std::fprintf(stderr, "resgen: cannot rename %s\n", qPrintable(partial));
        return false;
    }
    return true;
}

}  // namespace vf::resgen
