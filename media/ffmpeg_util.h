/*
 * Gives FFmpeg's C objects a single owner each, so that every early return frees them. Each
 * deleter calls the free function that matches its type, and the Ptr aliases bind the two
 * together. A raw pointer taken with get() must not be freed by hand.
 */
#pragma once
// Internal: RAII owners for FFmpeg contexts and small helpers. Not part of the module's API.
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "media/time.h"

namespace vf::media::detail {

struct InputFormatDeleter {
    // FFmpeg's free functions of this form take the pointer's address to null it; here that is the
    // parameter's copy.
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct OutputFormatDeleter {
    void operator()(AVFormatContext* c) const {
        // Muxers with AVFMT_NOFILE do their own I/O, so there is no file to close. Closing does
        // not write the trailer: a finished movie needs av_write_trailer before its owner goes.
        if (c && c->pb && !(c->oformat->flags & AVFMT_NOFILE)) avio_closep(&c->pb);
        avformat_free_context(c);
    }
};
struct CodecContextDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    // Also drops the frame's references to its buffers; pixels shared with another frame live on.
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsDeleter {
    // Takes the pointer itself, unlike most of its neighbours, as does av_audio_fifo_free.
    void operator()(SwsContext* c) const { sws_freeContext(c); }
};
struct SwrDeleter {
    void operator()(SwrContext* c) const { swr_free(&c); }
};
struct FilterGraphDeleter {
    void operator()(AVFilterGraph* g) const { avfilter_graph_free(&g); }
};
struct AudioFifoDeleter {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};

struct CodecParametersDeleter {
    void operator()(AVCodecParameters* p) const { avcodec_parameters_free(&p); }
};

using InputFormatPtr = std::unique_ptr<AVFormatContext, InputFormatDeleter>;
using OutputFormatPtr = std::unique_ptr<AVFormatContext, OutputFormatDeleter>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using SwsPtr = std::unique_ptr<SwsContext, SwsDeleter>;
using SwrPtr = std::unique_ptr<SwrContext, SwrDeleter>;
using FilterGraphPtr = std::unique_ptr<AVFilterGraph, FilterGraphDeleter>;
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, AudioFifoDeleter>;
using CodecParametersPtr = std::unique_ptr<AVCodecParameters, CodecParametersDeleter>;

// Allocates the frame alone, without picture or sound buffers. The result is null when memory runs
// out.
inline FramePtr makeFrame() { return FramePtr(av_frame_alloc()); }
inline PacketPtr makePacket() { return PacketPtr(av_packet_alloc()); }

// "Invalid data found when processing input" etc.
std::string errorString(int averror);

// Conversions between stream timestamps and media time.
Time timeFromTimestamp(int64_t ts, AVRational timeBase);
// A time that is not numeric gives AV_NOPTS_VALUE. One thirtieth of a second in a 1/1000 time base
// is 33.3 ticks and gives 33.
int64_t timestampFromTime(const Time& t, AVRational timeBase);  // rounded to nearest

}  // namespace vf::media::detail
