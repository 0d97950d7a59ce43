// HDR tone mapping by table against the floating-point filter chain it is sampled from, on
// HLG and PQ movies holding grey ramps, saturated colour patches and specular highlights, at
// the recorded size and at preview sizes (as the player scales before mapping), odd included.
#include "media/tone_map.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "media/frame_convert.h"
#include "testsupport/hdr_clip.h"
#include "testsupport/test_support.h"

namespace vf::media::detail {
namespace {

namespace fs = std::filesystem;

// Every picture of the first video stream, as decoded.
std::vector<FramePtr> decodeAll(const fs::path& movie) {
    // Any failure to open returns an empty list, which the test's check of the picture count turns
    // into a failure.
    std::vector<FramePtr> frames;
    AVFormatContext* raw = nullptr;
    // A failed open leaves nothing to free, so the pointer goes to its owner only after success.
    if (avformat_open_input(&raw, movie.c_str(), nullptr, nullptr) < 0) return frames;
    InputFormatPtr format(raw);
    if (avformat_find_stream_info(format.get(), nullptr) < 0) return frames;
    const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0) return frames;
    const AVCodecParameters* par = format->streams[stream]->codecpar;
    CodecContextPtr decoder(avcodec_alloc_context3(avcodec_find_decoder(par->codec_id)));
    // The stream's parameters must be in the context before it is opened: they carry the setup
    // data that a MOV file keeps outside its packets.
    if (!decoder || avcodec_parameters_to_context(decoder.get(), par) < 0 || avcodec_open2(decoder.get(), nullptr, nullptr) < 0)
        return frames;
    PacketPtr packet = makePacket();
    const auto drain = [&] {
        // Each picture moves into the list, so the next one needs a new frame. The loop ends both
        // when the decoder wants more input and when it has reached its end.
        for (FramePtr f = makeFrame(); avcodec_receive_frame(decoder.get(), f.get()) >= 0; f = makeFrame())
            frames.push_back(std::move(f));
    };
    while (av_read_frame(format.get(), packet.get()) >= 0) {
        // Packets of other streams are skipped but still unreferenced, as the one packet is reused
        // for every read. Draining after each packet keeps the decoder's output from filling up
        // and blocking the next send.
        if (packet->stream_index == stream) avcodec_send_packet(decoder.get(), packet.get());
        av_packet_unref(packet.get());
        drain();
    }
    // A null packet tells the decoder that the input has ended, so it hands out the pictures it
    // still holds for reordering. Without it the last ones would be missing from the list.
    avcodec_send_packet(decoder.get(), nullptr);
    drain();
    return frames;
}

// The top left `width` x `height` (even) of an 8-bit 4:2:0 picture, appended raw.
void appendPlanes(const AVFrame& f, int width, int height, std::ofstream& out) {
    // Rows are written one at a time because linesize may include padding, which a raw file must
    // not contain. At 160 x 90 a picture takes 14400 bytes of luma and twice 3600 of chroma, 21600
    // in all.
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane ? width / 2 : width, h = plane ? height / 2 : height;
        for (int y = 0; y < h; ++y) out.write(reinterpret_cast<const char*>(f.data[plane] + ptrdiff_t(y) * f.linesize[plane]), w);
    }
}

// Both figures stay 0 when the program's output cannot be read, which is below the test's limits,
// so a failed run cannot pass as a match.
struct Similarity {
    double ssim = 0, psnr = 0;
};

// SSIM and PSNR (all planes) of two raw 8-bit 4:2:0 picture sequences, by the ffmpeg program.
Similarity compareRaw(const fs::path& a, const fs::path& b, int width, int height) {
    // Raw files have no header, so both inputs must be told the size and pixel format they were
    // written with.
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // Each input is split in two because a filter output can feed only one filter, and ssim and
    // psnr both need both pictures.
    const auto r = test::runCommand({"ffmpeg", "-hide_banner", "-nostats", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", size,
                                     "-i", a.string(), "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", size, "-i", b.string(),
                                     "-lavfi", "[0:v]split[a0][a1];[1:v]split[b0][b1];[a0][b0]ssim;[a1][b1]psnr", "-f",
                                     "null", "-"});
    Similarity s;
    if (const size_t at = r.output.find("All:"); at != std::string::npos) s.ssim = std::atof(r.output.c_str() + at + 4);
    if (const size_t at = r.output.find("average:"); at != std::string::npos) {
        // Identical pictures have an infinite PSNR, printed as "inf"; a large finite number stands
        // for it and passes the lower limit.
        s.psnr = r.output.compare(at + 8, 3, "inf") == 0 ? 1000.0 : std::atof(r.output.c_str() + at + 8);
    }
    return s;
}

uint8_t at(const AVFrame& f, int plane, int x, int y) { return f.data[plane][ptrdiff_t(y) * f.linesize[plane] + x]; }
// linesize counts bytes even for 16-bit samples, so the row is found on the byte pointer and only
// then indexed by sample.
int at10(const AVFrame& f, int plane, int x, int y) {
    return reinterpret_cast<const uint16_t*>(f.data[plane] + ptrdiff_t(y) * f.linesize[plane])[x];
}

// Whether the source's colour samples around chroma position (i, j) are all neutral (512).
bool greyAround(const AVFrame& src, int i, int j) {
    // Chroma sizes round up, so a width of 161 has 81 colour samples.
    const int cw = (src.width + 1) / 2, ch = (src.height + 1) / 2;
    for (int dj = -1; dj <= 1; ++dj) {
        for (int di = -1; di <= 1; ++di) {
            // At the picture's borders the neighbours are clamped to the edge sample. One coloured
            // neighbour is enough to rule a position out, which keeps the rims of the colour
            // patches out of the grey check.
            const int x = std::clamp(i + di, 0, cw - 1), y = std::clamp(j + dj, 0, ch - 1);
            if (std::abs(at10(src, 1, x, y) - 512) > 1 || std::abs(at10(src, 2, x, y) - 512) > 1) return false;
        }
    }
    return true;
}

struct Case {
    const char* name;
    const char* transfer;  // the ffmpeg program's name
    QSize size;            // mapped at this size (scaled first, as for a preview); empty: as recorded
};

// The chain takes even sizes only: an odd picture is compared on its even part, the chain
// mapping that part alone.

const Case kCases[] = {
    {"HLG", "arib-std-b67", {}},
    {"PQ", "smpte2084", {}},
    {"HLG at a preview size", "arib-std-b67", QSize(160, 90)},
    {"PQ at an odd preview size", "smpte2084", QSize(161, 91)},
};

// Runs every picture through three mappers: the table, its portable form and the filter chain. The
// two table forms must agree sample for sample, whereas the chain is matched within tolerances: a
// tight one on greys, then SSIM and PSNR over whole pictures.
TEST(ToneMapTable, MatchesTheFilterChainOnHlgAndPqPictures) {
    test::TempDir dir;
    std::map<std::string, fs::path> clips;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Cases with the same transfer share one clip: the first finds an empty path here and
        // makes the file, and the reference stores it for the later one.
        fs::path& clip = clips[c.transfer];
        if (clip.empty()) {
            test::HdrClipOptions options;
            options.transfer = c.transfer;
            clip = test::makeHdrClip(dir / (std::string(c.transfer) + ".mov"), options);
            ASSERT_FALSE(clip.empty());
        }
        std::vector<FramePtr> frames = decodeAll(clip);
        ASSERT_EQ(frames.size(), 15u);
        PictureConverter scaler(PictureConverter::Rounding::Preview);
        ToneMapper table, portable(ToneMapper::Method::PortableTable), chain(ToneMapper::Method::FilterChain);
        const fs::path tablePath = dir / "table.yuv", chainPath = dir / "chain.yuv";
        std::ofstream tableOut(tablePath, std::ios::binary), chainOut(chainPath, std::ios::binary);
        int greys = 0, worstGrey = 0, width = 0, height = 0;
        for (FramePtr& decoded : frames) {
            ASSERT_EQ(decoded->format, AV_PIX_FMT_YUV420P10LE);
            // Makes sure the clip carries the transfer its case names, so that an HLG case cannot
            // quietly run on PQ pictures.
            ASSERT_EQ(decoded->color_trc, c.transfer == std::string("smpte2084") ? AVCOL_TRC_SMPTE2084 : AVCOL_TRC_ARIB_STD_B67);
            // The list keeps its length after its pictures are moved out, and the count of greys
            // below still relies on that length.
            FramePtr source = std::move(decoded);
            if (!c.size.isEmpty()) {
                // Scaling stays in 10 bits, so the mappers get HDR samples just as they do at the
                // recorded size.
                FramePtr scaled = scaler.toFormat(source.get(), c.size, AV_PIX_FMT_YUV420P10LE);
                ASSERT_TRUE(scaled);
                scaled->sample_aspect_ratio = AVRational{1, 1};
                source = std::move(scaled);
            }
            MediaError error;
            const FramePtr fast = table.toSdr(source.get(), error);
            ASSERT_TRUE(fast) << error.localizedDescription;
            // The clone has its own fields but shares the sample buffers, so shrinking it leaves
            // the source's size alone and copies no samples. Clearing the lowest bit turns 161 x
            // 91 into 160 x 90, and the top left corner stays in place.
            FramePtr evenPart(av_frame_clone(source.get()));
            ASSERT_TRUE(evenPart);
            evenPart->width &= ~1;
            evenPart->height &= ~1;
            const FramePtr slow = chain.toSdr(evenPart.get(), error);
            ASSERT_TRUE(slow) << error.localizedDescription;
            const FramePtr narrow = portable.toSdr(source.get(), error);
            ASSERT_TRUE(narrow) << error.localizedDescription;
            // The loops below index the chain's picture by the even size, so a smaller one must
            // stop the test here.
            ASSERT_EQ(slow->width, evenPart->width);
            ASSERT_EQ(slow->height, evenPart->height);
            for (const AVFrame* f : {fast.get(), slow.get(), narrow.get()}) {
                ASSERT_EQ(f->format, AV_PIX_FMT_YUV420P);
                EXPECT_EQ(f->color_trc, AVCOL_TRC_BT709);
                EXPECT_EQ(f->colorspace, AVCOL_SPC_BT709);
                EXPECT_EQ(f->color_primaries, AVCOL_PRI_BT709);
                EXPECT_EQ(f->color_range, AVCOL_RANGE_MPEG);
            }
            ASSERT_EQ(fast->width, source->width);
            ASSERT_EQ(fast->height, source->height);
            // The portable code gives the wide code's pictures exactly.
            for (int plane = 0; plane < 3; ++plane) {
                const int w = plane ? (source->width + 1) / 2 : source->width;
                const int h = plane ? (source->height + 1) / 2 : source->height;
                for (int y = 0; y < h; ++y) {
                    // ASSERT rather than EXPECT stops at the first sample that differs instead of
                    // reporting thousands.
                    for (int x = 0; x < w; ++x) ASSERT_EQ(at(*fast, plane, x, y), at(*narrow, plane, x, y)) << plane << " " << x << "," << y;
                }
            }
            width = evenPart->width;
            height = evenPart->height;
            // Greys (every colour sample around neutral) keep the chain's levels within 2.
            for (int j = 0; j < height / 2; ++j) {
                for (int i = 0; i < width / 2; ++i) {
                    // Greyness is judged on the source, not on a mapped picture, so a mapper that
                    // tints a grey is caught rather than skipped.
                    if (!greyAround(*source, i, j)) continue;
                    for (int plane = 1; plane < 3; ++plane)
                        worstGrey = std::max(worstGrey, std::abs(at(*fast, plane, i, j) - at(*slow, plane, i, j)));
                    // One colour sample covers a 2 x 2 block of luma: position (3, 5) stands for
                    // columns 6 and 7 of rows 10 and 11.
                    for (int y = 2 * j; y < 2 * j + 2; ++y) {
                        for (int x = 2 * i; x < 2 * i + 2; ++x) {
                            worstGrey = std::max(worstGrey, std::abs(at(*fast, 0, x, y) - at(*slow, 0, x, y)));
                            ++greys;
                        }
                    }
                }
            }
            // Both files get only the even part, since the comparison reads them at one common
            // size.
            appendPlanes(*fast, width, height, tableOut);
            appendPlanes(*slow, width, height, chainOut);
        }
        // Closing flushes the streams; otherwise the ffmpeg program could read files whose last
        // pictures are cut short.
        tableOut.close();
        chainOut.close();
        // Without enough greys the worst difference would stay near its starting 0 and prove
        // nothing. At least a twentieth of the luma samples must count: over 10800 for 15 pictures
        // of 160 x 90.
        EXPECT_GT(greys, int(frames.size()) * width * height / 20) << "the ramp and the grounds are grey";
        EXPECT_LE(worstGrey, 2);
        const Similarity s = compareRaw(tablePath, chainPath, width, height);
        std::printf("%s: SSIM %.5f, PSNR %.2f dB, greys within %d\n", c.name, s.ssim, s.psnr, worstGrey);
        EXPECT_GE(s.ssim, 0.995);
        EXPECT_GE(s.psnr, 40.0);
    }
}

}  // namespace
}  // namespace vf::media::detail
