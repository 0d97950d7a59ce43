#include "media/tests/media_fixtures.h"

#include <cstdio>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace vf::media::test {

bool remux(const std::filesystem::path& in, const std::filesystem::path& out, const RemuxOptions& o) {
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, in.c_str(), nullptr, nullptr) < 0 || avformat_find_stream_info(ic, nullptr) < 0) {
        std::fprintf(stderr, "remux: cannot read %s\n", in.c_str());
        avformat_close_input(&ic);
        return false;
    }
    AVFormatContext* oc = nullptr;
    avformat_alloc_output_context2(&oc, nullptr, nullptr, out.c_str());
    std::vector<int> order;
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        if (!o.audioFirst || ic->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) order.push_back(int(i));
    }
    if (o.audioFirst) {
        for (unsigned i = 0; i < ic->nb_streams; ++i) {
            if (ic->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) order.push_back(int(i));
        }
    }
    std::vector<int> map(ic->nb_streams, -1);
    bool matrixDone = false;
    for (int i : order) {
        AVStream* is = ic->streams[i];
        AVStream* os = avformat_new_stream(oc, nullptr);
        avcodec_parameters_copy(os->codecpar, is->codecpar);
        os->codecpar->codec_tag = 0;
        os->time_base = is->time_base;
        map[size_t(i)] = os->index;
        if (o.setMatrix && !matrixDone && is->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            auto* m = reinterpret_cast<int32_t*>(av_stream_new_side_data(os, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
            displayMatrixFromTransform(o.matrix, m);
            matrixDone = true;
        }
    }
    bool ok = avio_open(&oc->pb, out.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(oc, nullptr) >= 0;
    AVPacket* pkt = av_packet_alloc();
    while (ok && av_read_frame(ic, pkt) >= 0) {
        const int target = map[size_t(pkt->stream_index)];
        if (target >= 0) {
            av_packet_rescale_ts(pkt, ic->streams[pkt->stream_index]->time_base, oc->streams[target]->time_base);
            pkt->stream_index = target;
            pkt->pos = -1;
            ok = av_interleaved_write_frame(oc, pkt) >= 0;
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    if (ok) ok = av_write_trailer(oc) >= 0;
    avio_closep(&oc->pb);
    avformat_free_context(oc);
    avformat_close_input(&ic);
    if (!ok) std::fprintf(stderr, "remux: cannot write %s\n", out.c_str());
    return ok;
}

}  // namespace vf::media::test
