/*
 * Builds a libavfilter graph once, in the constructor, and then sends pictures through it one at a
 * time. Filtered pictures are dropped, since callers only want the time taken. A failed
 * construction leaves ok_ false and a message in error_; the frames run needs are allocated only
 * on success, so ok() must be checked first.
 */
#include "filters/bench/lavfi_reference.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include <cstring>

LavfiReference::LavfiReference(int width, int height, const std::string& filters, int threads) {
    graph_ = avfilter_graph_alloc();
    graph_->nb_threads = threads;
    const std::string args = "video_size=" + std::to_string(width) + "x" + std::to_string(height) +
                             ":pix_fmt=" + std::to_string(AV_PIX_FMT_BGRA) + ":time_base=1/30:pixel_aspect=1/1";
    if (avfilter_graph_create_filter(&source_, avfilter_get_by_name("buffer"), "in", args.c_str(), nullptr, graph_) < 0 ||
        avfilter_graph_create_filter(&sink_, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, graph_) < 0) {
        error_ = "cannot create buffer source or sink";
        return;
    }
    const enum AVPixelFormat formats[] = {AV_PIX_FMT_BGRA, AV_PIX_FMT_NONE};
    av_opt_set_int_list(sink_, "pix_fmts", formats, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN);
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    // The labels are named from the filter text's side: its open input "in" is fed by the source's
    // output, and its open output "out" leads to the sink's input.
    outputs->name = av_strdup("in");
    outputs->filter_ctx = source_;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink_;
    const int parsed = avfilter_graph_parse_ptr(graph_, filters.c_str(), &inputs, &outputs, nullptr);
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (parsed < 0 || avfilter_graph_config(graph_, nullptr) < 0) {
        error_ = "cannot build the graph '" + filters + "'";
        return;
    }
    in_ = av_frame_alloc();
    in_->format = AV_PIX_FMT_BGRA;
    in_->width = width;
    in_->height = height;
    av_frame_get_buffer(in_, 0);
    out_ = av_frame_alloc();
    ok_ = true;
}

// Also handles a construction that stopped early, as the free functions accept null pointers. The
// graph owns source_ and sink_.
LavfiReference::~LavfiReference() {
    av_frame_free(&in_);
    av_frame_free(&out_);
    avfilter_graph_free(&graph_);
}

bool LavfiReference::run(const QImage& frame) {
    // The picture is copied into a frame the graph may keep, as a decoder would hand one over.
    av_frame_make_writable(in_);
    // Rows are copied one by one because the two line sizes may differ; only width * 4 bytes of
    // each carry pixels.
    av_image_copy_plane(in_->data[0], in_->linesize[0], frame.constBits(), static_cast<int>(frame.bytesPerLine()),
                        frame.width() * 4, frame.height());
    in_->pts = in_->pts + 1;
    // KEEP_REF leaves in_ ours, so the next call can fill it again.
    if (av_buffersrc_add_frame_flags(source_, in_, AV_BUFFERSRC_FLAG_KEEP_REF) < 0) return false;
    if (av_buffersink_get_frame(sink_, out_) < 0) return false;
    av_frame_unref(out_);
    return true;
}
