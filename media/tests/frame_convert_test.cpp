// The composed export's own 4:2:0 <-> RGB conversions against swscale's accurate path, for
// every matrix and both ranges, on noise (where a wrong coefficient, a swapped plane or a
// misplaced colour sample shows at once) and at sizes that exercise one and two bands.
#include "media/frame_convert.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>

extern "C" {
#include <libavutil/opt.h>
}

namespace vf::media::detail {
namespace {

struct Case {
    AVColorSpace space;
    QSize size;
    bool fullRange;  // of the 4:2:0 source (RGB -> 4:2:0 always writes limited range)
};

const Case kCases[] = {
    {AVCOL_SPC_BT709, QSize(1920, 1080), false},   {AVCOL_SPC_SMPTE170M, QSize(640, 360), false},
    {AVCOL_SPC_BT2020_NCL, QSize(34, 18), false},   {AVCOL_SPC_BT709, QSize(36, 22), true},
    {AVCOL_SPC_SMPTE170M, QSize(1280, 720), true},  {AVCOL_SPC_UNSPECIFIED, QSize(320, 240), false},
};

int swsSpace(AVColorSpace space, int height) {
    switch (effectiveColourMatrix(space, height)) {
    case AVCOL_SPC_SMPTE170M: return SWS_CS_ITU601;
    case AVCOL_SPC_BT2020_NCL: return SWS_CS_BT2020;
    default: return SWS_CS_ITU709;
    }
}

// swscale with accurate rounding, as the reference.
void swsConvert(const AVFrame* in, AVFrame* out, AVColorSpace space, bool yuvFull, int flags) {
    const bool toYuv = out->format == AV_PIX_FMT_YUV420P;
    SwsContext* c = sws_alloc_context();
    av_opt_set_int(c, "srcw", in->width, 0);
    av_opt_set_int(c, "srch", in->height, 0);
    av_opt_set_int(c, "src_format", in->format, 0);
    av_opt_set_int(c, "dstw", out->width, 0);
    av_opt_set_int(c, "dsth", out->height, 0);
    av_opt_set_int(c, "dst_format", out->format, 0);
    av_opt_set_int(c, "sws_flags", flags | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, 0);
    av_opt_set_int(c, "src_range", toYuv ? 1 : int(yuvFull), 0);
    av_opt_set_int(c, "dst_range", toYuv ? 0 : 1, 0);
    ASSERT_GE(sws_init_context(c, nullptr, nullptr), 0);
    const int* coeffs = sws_getCoefficients(swsSpace(space, in->height));
    sws_setColorspaceDetails(c, coeffs, toYuv ? 1 : int(yuvFull), coeffs, toYuv ? 0 : 1, 0, 1 << 16, 1 << 16);
    sws_scale(c, in->data, in->linesize, 0, in->height, out->data, out->linesize);
    sws_freeContext(c);
}

FramePtr newFrame(QSize size, AVPixelFormat format) {
    FramePtr f = makeFrame();
    f->format = format;
    f->width = size.width();
    f->height = size.height();
    EXPECT_GE(av_frame_get_buffer(f.get(), 0), 0);
    return f;
}

int maxPlaneDifference(const AVFrame* a, const AVFrame* b, int plane) {
    const int w = plane ? (a->width + 1) / 2 : a->width, h = plane ? (a->height + 1) / 2 : a->height;
    int worst = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            worst = std::max(worst, std::abs(a->data[plane][y * a->linesize[plane] + x] -
                                             b->data[plane][y * b->linesize[plane] + x]));
        }
    }
    return worst;
}

TEST(FrameConvert, RgbTo420MatchesSwscalesAreaFilterForEveryMatrix) {
    std::mt19937 random(7);
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " space " << c.space);
        QImage image(c.size, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < image.height(); ++y) {
            auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) row[x] = random() | 0xff000000u;
        }
        PictureConverter converter;
        FramePtr ours = converter.fromImage(image, c.size, c.space);
        ASSERT_TRUE(ours);
        EXPECT_EQ(ours->color_range, AVCOL_RANGE_MPEG);
        FramePtr wrapped = makeFrame();
        wrapped->format = AV_PIX_FMT_BGRA;
        wrapped->width = image.width();
        wrapped->height = image.height();
        wrapped->data[0] = image.bits();
        wrapped->linesize[0] = int(image.bytesPerLine());
        FramePtr reference = newFrame(c.size, AV_PIX_FMT_YUV420P);
        swsConvert(wrapped.get(), reference.get(), c.space, false, SWS_AREA);
        for (int plane = 0; plane < 3; ++plane) EXPECT_LE(maxPlaneDifference(ours.get(), reference.get(), plane), 1) << plane;
    }
}

TEST(FrameConvert, FastFrom420MatchesSwscaleWithinALevelForEveryMatrixAndRange) {
    std::mt19937 random(11);
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " space " << c.space
                                        << (c.fullRange ? " full" : " limited"));
        // Odd sizes too: the last column and row have colour samples of their own.
        for (const QSize size : {c.size, c.size - QSize(1, 1)}) {
            FramePtr frame = newFrame(size, AV_PIX_FMT_YUV420P);
            frame->colorspace = c.space;
            frame->color_range = c.fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
            for (int plane = 0; plane < 3; ++plane) {
                const int w = plane ? (size.width() + 1) / 2 : size.width(), h = plane ? (size.height() + 1) / 2 : size.height();
                // Colour smooth over each 2x2 block's neighbours would hide a misplaced sample:
                // noise everywhere, kept inside the range so that nothing clips.
                for (int y = 0; y < h; ++y) {
                    for (int x = 0; x < w; ++x) {
                        frame->data[plane][y * frame->linesize[plane] + x] =
                            uint8_t(c.fullRange ? random() % 256 : 16 + random() % (plane ? 225 : 220));
                    }
                }
            }
            PictureConverter fast(PictureConverter::Rounding::Fast);
            const QImage ours = fast.toImage(frame.get(), size);
            ASSERT_FALSE(ours.isNull());
            // swscale spreads the colour samples of an odd-sized picture over its whole width
            // rather than giving each a 2x2 block: the reference is made at the even size
            // with the same planes (the extra luma column and row repeat their neighbours).
            const QSize even((size.width() + 1) & ~1, (size.height() + 1) & ~1);
            FramePtr padded = newFrame(even, AV_PIX_FMT_YUV420P);
            av_frame_copy_props(padded.get(), frame.get());
            for (int plane = 0; plane < 3; ++plane) {
                const int w = plane ? even.width() / 2 : size.width(), h = plane ? even.height() / 2 : even.height();
                for (int y = 0; y < h; ++y) {
                    const uint8_t* from = frame->data[plane] + std::min(y, plane ? h - 1 : size.height() - 1) * frame->linesize[plane];
                    uint8_t* to = padded->data[plane] + y * padded->linesize[plane];
                    std::memcpy(to, from, size_t(w));
                    if (!plane && even.width() > size.width()) to[size.width()] = from[size.width() - 1];
                }
            }
            FramePtr reference = newFrame(even, AV_PIX_FMT_BGRA);
            swsConvert(padded.get(), reference.get(), c.space, c.fullRange, SWS_POINT);
            int worst = 0;
            for (int y = 0; y < size.height(); ++y) {
                const uint8_t* a = ours.constScanLine(y);
                const uint8_t* b = reference->data[0] + y * reference->linesize[0];
                for (int x = 0; x < size.width() * 4; ++x) worst = std::max(worst, std::abs(a[x] - b[x]));
            }
            EXPECT_LE(worst, 1);
        }
    }
}

TEST(FrameConvert, PooledFramesOutliveTheirConverterAndAHeldPictureIsNeverWrittenOver) {
    QImage image(64, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(qRgb(200, 30, 60));
    FramePtr kept;
    {
        PictureConverter converter;
        kept = converter.fromImage(image, image.size(), AVCOL_SPC_BT709);
        FramePtr second = converter.fromImage(image, image.size(), AVCOL_SPC_BT709);
        ASSERT_TRUE(kept && second);
        EXPECT_NE(kept->data[0], second->data[0]);
    }
    EXPECT_EQ(maxPlaneDifference(kept.get(), kept.get(), 0), 0);  // still readable (checked by ASan)
    EXPECT_NEAR(kept->data[0][0], 16 + 219 * (0.2126 * 200 + 0.7152 * 30 + 0.0722 * 60) / 255, 1);

    FramePtr grey = newFrame(QSize(64, 32), AV_PIX_FMT_YUV420P);
    for (int plane = 0; plane < 3; ++plane)
        std::memset(grey->data[plane], plane ? 128 : 126, size_t(grey->linesize[plane]) * (plane ? 16 : 32));
    PictureConverter fast(PictureConverter::Rounding::Fast);
    QImage picture(64, 32, QImage::Format_ARGB32_Premultiplied);
    ASSERT_TRUE(fast.toImage(grey.get(), picture));
    const QImage shared = picture;  // a compositor still holding the last picture
    std::memset(grey->data[0], 235, size_t(grey->linesize[0]) * 32);
    ASSERT_TRUE(fast.toImage(grey.get(), picture));
    EXPECT_EQ(qRed(shared.pixel(0, 0)), 128);  // the held picture is untouched
    EXPECT_EQ(qRed(picture.pixel(0, 0)), 255);
}

TEST(FrameConvert, MappedFrameEqualsConvertingMappingAndConvertingBack) {
    // A map that mixes the channels and bends them (a lane or row mix-up, a swapped plane or a
    // different rounding on either side shows on noise), from both ranges and two matrices to
    // BT.709, at sizes of one and two bands.
    const BgraRowMap map = [](const uint8_t* in, uint8_t* out, int width) {
        for (int x = 0; x < width; ++x, in += 4, out += 4) {
            out[0] = uint8_t(in[2] * in[2] / 255);
            out[1] = uint8_t(255 - in[0]);
            out[2] = uint8_t((in[1] + in[0]) / 2);
            out[3] = 255;
        }
    };
    std::mt19937 random(5);
    for (const Case& c : {kCases[0], kCases[1], kCases[3]}) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " space " << c.space);
        FramePtr frame = newFrame(c.size, c.fullRange ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P);
        frame->colorspace = c.space;
        frame->color_range = c.fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
        for (int plane = 0; plane < 3; ++plane) {
            const int h = plane ? c.size.height() / 2 : c.size.height();
            for (int i = 0; i < h * frame->linesize[plane]; ++i) frame->data[plane][i] = uint8_t(random());
        }
        PictureConverter threeSteps(PictureConverter::Rounding::Fast), oneStep;
        QImage image = threeSteps.toImage(frame.get(), c.size);
        ASSERT_FALSE(image.isNull());
        for (int y = 0; y < image.height(); ++y) {
            const QImage row = image.copy(0, y, image.width(), 1);
            map(row.constBits(), image.scanLine(y), image.width());
        }
        FramePtr expected = threeSteps.fromImage(image, c.size, AVCOL_SPC_BT709);
        FramePtr mapped = oneStep.mapped(frame.get(), map, AVCOL_SPC_BT709);
        ASSERT_TRUE(expected && mapped);
        EXPECT_EQ(mapped->colorspace, AVCOL_SPC_BT709);
        for (int plane = 0; plane < 3; ++plane) EXPECT_EQ(maxPlaneDifference(mapped.get(), expected.get(), plane), 0) << plane;
    }
    // Only 8-bit 4:2:0 of an even size.
    PictureConverter converter;
    EXPECT_FALSE(converter.mapped(newFrame(QSize(35, 22), AV_PIX_FMT_YUV420P).get(), map, AVCOL_SPC_BT709));
    EXPECT_FALSE(converter.mapped(newFrame(QSize(36, 22), AV_PIX_FMT_YUV420P10LE).get(), map, AVCOL_SPC_BT709));
}

}  // namespace
}  // namespace vf::media::detail
