/*
 * Makes and inspects movies for the tests by two routes: `remux` works in process through
 * libavformat, while the picture and time helpers run the ffmpeg and ffprobe programs and parse
 * what those print or write. The two public frame functions both end in `ffmpegPicture`, which
 * either seeks or counts pictures from the start, and hands back a null image on failure. `psnr`
 * then scores two such images against each other. Calls share no state in memory, but
 * `ffmpegPicture` uses a scratch file named after the movie, so two calls on one movie must not
 * overlap.
 */
#include "media/tests/media_fixtures.h"

#include <cmath>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <iterator>
#include <vector>

#include "testsupport/test_support.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace vf::media::test {

std::vector<double> shownPictureTimes(const std::filesystem::path& movie) {
    const auto r = vf::test::runCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                         "frame=pts_time", "-of", "csv=p=0", movie.string()});
    std::vector<double> times;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);) {
        // std::stod reads the leading number and ignores what follows it, such as a trailing
        // comma; it throws on a line that does not begin with a number.
        if (!line.empty()) times.push_back(std::stod(line));
    }
    return times;
}

bool remux(const std::filesystem::path& in, const std::filesystem::path& out, const RemuxOptions& o) {
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, in.c_str(), nullptr, nullptr) < 0 || avformat_find_stream_info(ic, nullptr) < 0) {
        std::fprintf(stderr, "remux: cannot read %s\n", in.c_str());
        // A failed open leaves `ic` null, which avformat_close_input accepts, so one call serves
        // both kinds of failure.
        avformat_close_input(&ic);
        return false;
    }
    AVFormatContext* oc = nullptr;
    avformat_alloc_output_context2(&oc, nullptr, nullptr, out.c_str());
    std::vector<int> order;
    // With `audioFirst` and a file holding video 0 and audio 1, this pass collects {1} and the
    // next makes it {1, 0}, so `map` becomes {1, 0}. Without it, this pass takes the streams in
    // file order.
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
        // A tag from the source's container may be refused by the output's; 0 lets the muxer
        // choose its own.
        os->codecpar->codec_tag = 0;
        os->time_base = is->time_base;
        map[size_t(i)] = os->index;
        // Side data has to be on the stream before the header is written. `matrixDone` keeps later
        // video streams without the matrix.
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
            // The time base set above is only a hint that avformat_write_header may replace, so
            // the output's is read again here.
            av_packet_rescale_ts(pkt, ic->streams[pkt->stream_index]->time_base, oc->streams[target]->time_base);
            pkt->stream_index = target;
            pkt->pos = -1;
            ok = av_interleaved_write_frame(oc, pkt) >= 0;
        }
        // av_interleaved_write_frame has already taken the packet's data and left it blank; this
        // releases the packets that were not written.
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

namespace {

QImage ffmpegPicture(const std::filesystem::path& movie, double seconds, QSize size, bool upright, bool seek) {
    const std::filesystem::path raw = movie.string() + ".frame.raw";
    std::vector<std::string> cmd = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"};
    // This and -ss are input options, so they must stand ahead of -i to act on the movie.
    if (!upright) cmd.push_back("-noautorotate");
    if (seconds >= 0 && seek) cmd.insert(cmd.end(), {"-ss", std::to_string(seconds)});
    cmd.insert(cmd.end(), {"-i", movie.string()});
    if (seconds >= 0 && !seek) {
        // The last picture that starts at or before the time, counted in the order decoded
        // pictures come out, on the file's own clock from its start.
        const auto probe = vf::test::runCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                                 "frame=best_effort_timestamp_time:format=start_time", "-of", "csv=p=0",
                                                 movie.string()});
        std::vector<double> times;
        std::istringstream lines(probe.output);
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line != "N/A") times.push_back(std::stod(line));
        }
        if (times.empty()) return {};
        const double start = times.back();  // the format's start comes last
        times.pop_back();
        int index = 0;
        for (size_t i = 0; i < times.size(); ++i) {
            // ffprobe prints six decimals, hence the tolerance: at 30 pictures a second from 0,
            // the third prints as 0.066667, which is more than 2/30 = 0.0666667 and would be
            // missed without it. For 0.05 the index is 1. It stays 0 when even the first picture
            // is later.
            if (times[i] - start <= seconds + 1e-6) index = int(i);
        }
        cmd.insert(cmd.end(), {"-vf", "select=eq(n\\," + std::to_string(index) + ")", "-vsync", "0"});
    }
    cmd.insert(cmd.end(), {"-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "bgra", raw.string()});
    const auto r = vf::test::runCommand(cmd);
    std::ifstream in(raw, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::filesystem::remove(raw);
    // No scaling is asked for, so `size` must be the decoded picture's own: 320x240 needs exactly
    // 307200 bytes.
    if (r.exitCode != 0 || bytes.size() != size_t(size.width()) * size_t(size.height()) * 4) {
        std::fprintf(stderr, "ffmpegFrame: %s (%zu bytes)\n", r.output.c_str(), bytes.size());
        return {};
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        std::memcpy(image.scanLine(y), bytes.data() + size_t(y) * size_t(size.width()) * 4, size_t(size.width()) * 4);
    }
    return image;
}

}  // namespace

QImage ffmpegFrame(const std::filesystem::path& movie, double seconds, QSize size, bool upright) {
    return ffmpegPicture(movie, seconds, size, upright, true);
}

QImage ffmpegFrameDecodedFromStart(const std::filesystem::path& movie, double seconds, QSize size) {
    return ffmpegPicture(movie, seconds, size, false, false);
}

// Averages the squared differences of red, green and blue, leaving alpha out; images that differ
// by 1 in each channel have an error of 1 and score about 48.1. Both must use a 32-bit format,
// since lines are read as QRgb. Null images or unequal sizes give 0, and 99 stands in for the
// infinite ratio of equal ones.
double psnr(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull()) return 0;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            for (int d : {qRed(pa[x]) - qRed(pb[x]), qGreen(pa[x]) - qGreen(pb[x]), qBlue(pa[x]) - qBlue(pb[x])}) sum += d * d;
        }
    }
    const double mse = sum / (3.0 * a.width() * a.height());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

ExportStatus runExport(const std::shared_ptr<ExportSession>& session) {
    session->exportAsynchronously([] {});
    session->waitUntilFinished();
    return session->status();
}

}  // namespace vf::media::test
