// Every resource the app reads by name is there and usable: pictures decode, animations loop
// with per-frame delays, curves files parse, the greeting list fits the caption frames, fonts
// register under the names the screens ask for, and the sample movies play with sound (the
// portrait one turned as a phone records it), and the bundled songs are tagged, short and
// playable. Names resolve through the app's own bundle.
#include "filters/tone_curve.h"
#include "platform/bundle.h"
#include "platform/music/music_library.h"
#include "platform/property_list.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QImageReader>
#include <QSettings>
#include <QStringList>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

namespace {

using vf::platform::Bundle;

QString bundleRoot() { return Bundle::main().root(); }

QString imagePath(const QString& name) { return Bundle::main().imagePath(name); }

// "gif_1.gif" -> the bundle's path for resource "gif_1" of type "gif".
QString filePath(const QString& name) {
    // completeBaseName cuts at the last dot only, so "yellow-red.acv" becomes "yellow-red" and
    // "acv".
    const QFileInfo info(name);
    return Bundle::main().pathForResource(info.completeBaseName(), info.suffix());
}

// Counting starts at 1: prefix "th_", count 10 and suffix ".gif" give th_1.gif to th_10.gif. A
// count of 0 gives an empty list.
QStringList numbered(const QString& prefix, int count, const QString& suffix = {}) {
    QStringList names;
    for (int i = 1; i <= count; ++i) names << prefix + QString::number(i) + suffix;
    return names;
}

// Each tool adds its normal icon and its selected one, which has "1" appended: "ratio" and
// "ratio1". Six tools make twelve names.
QStringList toolIcons() {
    QStringList names;
    for (const char* tool : {"ratio", "magic", "music", "filter", "sticker", "trim"})
        names << QString::fromLatin1(tool) << QString::fromLatin1(tool) + QStringLiteral("1");
    return names;
}

// 50 + 4 x 45 = 230 names. The "l" series has no underscore, unlike the other four.
QStringList stickerNames() {
    return numbered(QStringLiteral("r_"), 50) + numbered(QStringLiteral("l"), 45) + numbered(QStringLiteral("ey_"), 45) +
           numbered(QStringLiteral("e_"), 45) + numbered(QStringLiteral("b_"), 45);
}

QImage loadImage(const QString& name) { return Bundle::main().imageNamed(name); }

// Counts only fully transparent pixels; a soft edge with alpha 1 or more does not qualify. The
// conversion gives pictures without an alpha channel an alpha of 255, so they return false, as
// does a null image, which has no rows.
bool hasTransparentPixels(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(line[x]) == 0) return true;
    }
    return false;
}

// ---- pictures -----------------------------------------------------------------------------

TEST(BundlePictures, EveryNamedPictureDecodes) {
    // With 12 tool icons, 7 single pictures, 10 thumbnails, 30 caption frames and 230 stickers,
    // this covers 289 names.
    const QStringList names = toolIcons() + QStringList{"Play", "Pause", "ic_more", "ic_more1", "homeBg", "homeBgX", "model"} +
                              numbered(QStringLiteral("th_"), 10, QStringLiteral(".gif")) + numbered(QStringLiteral("s_"), 30) +
                              stickerNames();
    for (const QString& name : names) {
        const QImage image = loadImage(name);
        EXPECT_FALSE(image.isNull()) << qPrintable(name) << " at " << qPrintable(imagePath(name));
        // The shorter side must reach 60 pixels. A picture that failed to load has size 0 x 0 and
        // fails here too.
        EXPECT_GE(std::min(image.width(), image.height()), 60) << qPrintable(name);
    }
}

TEST(BundlePictures, OverlayPicturesAreTransparentWhereTheVideoShows) {
    // Stickers, caption frames and the buttons drawn over the player must let the movie show
    // around them; the backgrounds and the effect sample are opaque pictures.
    const QStringList overlays = stickerNames() + numbered(QStringLiteral("s_"), 30) +
                                 QStringList{"Play", "Pause", "ratio", "ratio1", "ic_more"};
    // EXPECT rather than ASSERT, so one run lists every picture that fails.
    for (const QString& name : overlays) EXPECT_TRUE(hasTransparentPixels(loadImage(name))) << qPrintable(name);
    for (const QString& name : {QStringLiteral("homeBg"), QStringLiteral("homeBgX"), QStringLiteral("model")})
        EXPECT_FALSE(hasTransparentPixels(loadImage(name))) << qPrintable(name);
}

TEST(BundlePictures, ShapesFitWhereTheScreensShowThem) {
    // Tool icons sit in square buttons; the tall background matches an 812-point-high phone and
    // the other a 667-point one, both 375 points wide; effect buttons are 80 x 100 points.
    for (const QString& name : toolIcons() + QStringList{"Play", "Pause"}) {
        const QImage image = loadImage(name);
        EXPECT_EQ(image.width(), image.height()) << qPrintable(name);
    }
    const QImage bg = loadImage(QStringLiteral("homeBg")), bgX = loadImage(QStringLiteral("homeBgX"));
    // Comparing ratios leaves the resolution free. At 750 pixels wide the target height is 1334,
    // and the tolerance of 0.01 allows about 7.5 pixels either way.
    EXPECT_NEAR(static_cast<double>(bg.height()) / bg.width(), 667.0 / 375.0, 0.01);
    EXPECT_NEAR(static_cast<double>(bgX.height()) / bgX.width(), 812.0 / 375.0, 0.01);
    // At 375 points wide, 750 pixels is two pixels per point.
    EXPECT_GE(bgX.width(), 750);
    const QImage model = loadImage(QStringLiteral("model"));
    EXPECT_NEAR(static_cast<double>(model.height()) / model.width(), 100.0 / 80.0, 0.01);
    const QImage thumb = loadImage(QStringLiteral("th_1.gif"));
    EXPECT_NEAR(static_cast<double>(thumb.height()) / thumb.width(), 70.0 / 50.0, 0.01);
}

TEST(BundlePictures, SelectedToolIconsDifferFromNormalOnes) {
    for (const char* tool : {"ratio", "magic", "music", "filter", "sticker", "trim"}) {
        const QString name = QString::fromLatin1(tool);
        // QImage compares by content, so this catches the same picture shipped under two names.
        EXPECT_NE(loadImage(name), loadImage(name + QStringLiteral("1"))) << tool;
    }
    EXPECT_NE(loadImage(QStringLiteral("Play")), loadImage(QStringLiteral("Pause")));
}

// ---- animations ---------------------------------------------------------------------------

TEST(BundleAnimations, EveryOverlayLoopsThroughSeveralTimedFrames) {
    // Gathered over all ten files, since a single animation may well use one delay throughout.
    std::set<int> delaysSeen;
    for (int n = 1; n <= 10; ++n) {
        const QString path = filePath(QStringLiteral("gif_%1.gif").arg(n));
        QImageReader reader(path);
        // ASSERT ends the test here, because the checks below mean nothing for a file that cannot
        // be read.
        ASSERT_TRUE(reader.canRead()) << qPrintable(path);
        EXPECT_EQ(reader.format(), QByteArray("gif"));
        // QImageReader reports endless looping as -1; 0 would mean that the animation plays once.
        EXPECT_EQ(reader.loopCount(), -1) << qPrintable(path) << " should loop forever";
        int frames = 0;
        QSize size;
        // read() moves on to the next frame with each call and returns a null image after the last
        // one, which ends the loop.
        while (true) {
            const QImage frame = reader.read();
            if (frame.isNull()) break;
            // The first frame sets the size that the later ones must match.
            if (size.isEmpty()) size = frame.size();
            EXPECT_EQ(frame.size(), size) << qPrintable(path);
            // In milliseconds, and asked after read() so that it belongs to the frame just
            // decoded. A delay of 0 would leave the display rate to the player.
            const int delay = reader.nextImageDelay();
            EXPECT_GT(delay, 0) << qPrintable(path) << " frame " << frames;
            delaysSeen.insert(delay);
            ++frames;
        }
        EXPECT_GE(frames, 6) << qPrintable(path);
        EXPECT_GE(size.width(), 200) << qPrintable(path);
    }
    EXPECT_GE(delaysSeen.size(), 3u) << "frames carry their own delays, not one rate for all";
}

// ---- curves -------------------------------------------------------------------------------

struct CurvesFile {
    int version = 0;
    // The pairs are turned round from the file's order, so that `first` is the input and can be
    // checked for rising order.
    std::vector<std::vector<std::pair<int, int>>> curves;  // (input, output) per curve
};

// Big-endian 16-bit values: version, curve count, then per curve a point count and
// (output, input) pairs.
bool parseCurves(const QByteArray& data, CurvesFile& out, std::string& why) {
    qsizetype at = 0;
    // Reads one value and advances by two bytes, or returns false and leaves both the position and
    // `value` alone when fewer than two remain.
    auto next = [&](int& value) {
        if (at + 2 > data.size()) return false;
        // The casts matter where char is signed: byte 0x80 would otherwise widen to -128 instead
        // of 128. The bytes 0x00 0x80 give 128.
        value = (static_cast<uint8_t>(data[at]) << 8) | static_cast<uint8_t>(data[at + 1]);
        at += 2;
        return true;
    };
    int count = 0;
    // The comma operator sets the reason first and then returns false. The || reads the version
    // before the count, which is their order in the file.
    if (!next(out.version) || !next(count)) return why = "truncated header", false;
    if (out.version != 1 && out.version != 4) return why = "version " + std::to_string(out.version), false;
    for (int c = 0; c < count; ++c) {
        int points = 0;
        if (!next(points)) return why = "truncated curve", false;
        // Two points are the fewest that make a curve; 19 is the upper limit accepted here.
        if (points < 2 || points > 19) return why = "point count " + std::to_string(points), false;
        std::vector<std::pair<int, int>> curve;
        for (int i = 0; i < points; ++i) {
            int output = 0, input = 0;
            // The output is stored before the input, so the order of these two calls must stay.
            if (!next(output) || !next(input)) return why = "truncated points", false;
            if (output > 255 || input > 255) return why = "value outside 0-255", false;
            // Inputs must rise strictly, so a repeated input fails as well: after input 64,
            // another 64 is refused and 65 passes. The first point has nothing to compare with.
            if (!curve.empty() && input <= curve.back().first) return why = "inputs not increasing", false;
            curve.emplace_back(input, output);
        }
        out.curves.push_back(curve);
    }
    // Leftover bytes mean that the counts and the data disagree, even though each value read was
    // in range.
    if (at != data.size()) return why = "trailing bytes", false;
    return true;
}

// Checks each look twice, first with the strict parser above and then with the reader the app
// uses, and finally compares the looks with one another.
TEST(BundleCurves, EachLookIsAValidDistinctCurvesFile) {
    std::vector<CurvesFile> looks;
    for (const char* name : {"17", "aqua", "yellow-red", "06"}) {
        QFile file(filePath(QString::fromLatin1(name) + QStringLiteral(".acv")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        CurvesFile curves;
        std::string why;
        ASSERT_TRUE(parseCurves(file.readAll(), curves, why)) << name << ": " << why;
        // An ASSERT, because the colour check below indexes curves 1 to 3.
        ASSERT_GE(curves.curves.size(), 4u) << name << ": composite, red, green and blue";
        bool changesSomething = false;
        for (const auto& curve : curves.curves) {
            // The straight line from (0, 0) to (255, 255) leaves each value as it is. At least one
            // curve in the file must be something else.
            const bool identity = curve.size() == 2 && curve[0] == std::make_pair(0, 0) && curve[1] == std::make_pair(255, 255);
            changesSomething = changesSomething || !identity;
        }
        EXPECT_TRUE(changesSomething) << name;
        // The colour curves differ from one another: each look tints the picture.
        EXPECT_FALSE(curves.curves[1] == curves.curves[2] && curves.curves[2] == curves.curves[3]) << name;
        looks.push_back(curves);

        // The app's own reader takes it, and the look changes a mid grey without crushing it.
        const QByteArray bytes = [&] { file.seek(0); return file.readAll(); }();
        const auto tone = vf::filters::ToneCurve::fromCurvesFile(bytes);
        ASSERT_TRUE(tone.ok()) << name << ": " << qPrintable(tone.error());
        // Adds up how far a grey of 128 moves in the three channels, whatever the direction.
        // Shifts of 2, 2 and 2 total 6 and fail; 3, 2 and 2 total 7 and pass.
        int moved = 0;
        for (int channel = 0; channel < 3; ++channel) {
            const int grey = tone->map(channel, 128);
            // Together with the next line this allows 65 to 199.
            EXPECT_GT(grey, 64) << name;
            EXPECT_LT(grey, 200) << name;
            moved += std::abs(grey - 128);
        }
        EXPECT_GT(moved, 6) << name;
    }
    // Starting b after a compares each pair once: four looks give six comparisons.
    for (size_t a = 0; a < looks.size(); ++a)
        for (size_t b = a + 1; b < looks.size(); ++b) EXPECT_NE(looks[a].curves, looks[b].curves) << a << " vs " << b;
}

// ---- property lists -----------------------------------------------------------------------

TEST(BundleTexts, GreetingsFitTheCaptionFrames) {
    const QString path = filePath(QStringLiteral("Birthday.plist"));
    ASSERT_FALSE(path.isEmpty());
    QString error;
    const auto root = vf::platform::readPropertyList(path, &error);
    ASSERT_TRUE(root) << qPrintable(error);
    // The type is checked before toMap(), which would turn another type into an empty map and hide
    // the real cause.
    ASSERT_EQ(root->typeId(), QMetaType::QVariantMap);
    const QVariant value = root->toMap().value(QStringLiteral("Value"));
    ASSERT_EQ(value.typeId(), QMetaType::QVariantList);
    const QVariantList texts = value.toList();
    EXPECT_GE(texts.size(), 1);
    EXPECT_LE(texts.size(), 30) << "one caption frame s_1 ... s_30 per greeting";
    for (const QVariant& text : texts) {
        // Tested on the stored type, since toString() would also accept a number.
        EXPECT_EQ(text.typeId(), QMetaType::QString);
        EXPECT_FALSE(text.toString().trimmed().isEmpty());
    }
}

TEST(BundleTexts, InfoDictionaryNamesTheApp) {
    EXPECT_EQ(Bundle::main().objectForInfoDictionaryKey(QStringLiteral("CFBundleDisplayName")).toString(),
              QStringLiteral("Video Filters"));
    EXPECT_FALSE(Bundle::main().shortVersion().isEmpty());
    EXPECT_FALSE(Bundle::main().buildNumber().isEmpty());
}

TEST(BundleTexts, DesktopEntryStartsTheAppWithItsIcon) {
    // A desktop entry uses INI syntax, so QSettings can read it, with the section header as the
    // group.
    QSettings entry(QDir(bundleRoot()).filePath(QStringLiteral("videofilters.desktop")), QSettings::IniFormat);
    entry.beginGroup(QStringLiteral("Desktop Entry"));
    EXPECT_EQ(entry.value(QStringLiteral("Type")).toString(), QStringLiteral("Application"));
    EXPECT_EQ(entry.value(QStringLiteral("Name")).toString(), QStringLiteral("Video Filters"));
    // Only the start is compared, which leaves room for arguments after the program name.
    EXPECT_TRUE(entry.value(QStringLiteral("Exec")).toString().startsWith(QStringLiteral("videofilters")));
    EXPECT_EQ(entry.value(QStringLiteral("Icon")).toString(), QStringLiteral("videofilters"));
    const QImage icon(QDir(bundleRoot()).filePath(QStringLiteral("videofilters.png")));
    // A missing or unreadable icon has size 0 x 0 and fails this check too.
    EXPECT_EQ(icon.size(), QSize(256, 256));
}

// ---- fonts --------------------------------------------------------------------------------

// The screens ask for fonts by these names; each must resolve to its shipped face, not to the
// default font, and carry its licence beside it.
TEST(BundleFonts, EachNamedFontResolvesToItsShippedFace) {
    // Runs before the lookups below and expects at least one font for each of the three rows.
    EXPECT_GE(Bundle::main().registerFonts(), 3);
    const struct {
        // The name a screen asks for differs from the family inside the font file: a request for
        // "Poppins-Regular" must come back as "Manrope". Changing a shipped font means changing
        // its family here as well.
        const char* name;
        const char* family;
        bool italic;
        const char* licence;
    } wanted[] = {
        {"Poppins-Regular", "Manrope", false, "Poppins-Regular.LICENSE.txt"},
        {"IowanOldStyle-BoldItalic", "TeX Gyre Pagella", true, "IowanOldStyle-BoldItalic.LICENSE.txt"},
        {"Maple-Regular.otf", "Comfortaa", false, "Maple-Regular.LICENSE.txt"},
    };
    const QDir fonts(QDir(bundleRoot()).filePath(QStringLiteral("fonts")));
    for (const auto& w : wanted) {
        const QString name = QString::fromLatin1(w.name);
        ASSERT_TRUE(Bundle::main().hasFont(name)) << w.name;
        const QFont font = Bundle::main().fontNamed(name, 18);
        // QFontInfo describes the font that is really used, while QFont would only repeat the
        // request. A silent fall back to the default font therefore shows up in the family check.
        const QFontInfo info(font);
        EXPECT_EQ(info.family(), QString::fromLatin1(w.family)) << w.name;
        EXPECT_EQ(info.italic(), w.italic) << w.name;
        EXPECT_EQ(info.pixelSize(), 18) << w.name;
        EXPECT_TRUE(fonts.exists(QString::fromLatin1(w.licence))) << w.name;
    }
}

// ---- sample movies ------------------------------------------------------------------------

struct InputCloser {
    // FFmpeg's free functions take the address of a pointer and set it to null. Here that is the
    // parameter's own copy, so the unique_ptr is not disturbed. The three deleters below work the
    // same way.
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;

Input openMovie(const QString& path) {
    AVFormatContext* raw = nullptr;
    // On failure FFmpeg frees the context itself, so nothing has to be released before this
    // return.
    if (avformat_open_input(&raw, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) return nullptr;
    // From here on the unique_ptr owns the context, and the early return below closes the file.
    Input input(raw);
    if (avformat_find_stream_info(input.get(), nullptr) < 0) return nullptr;
    return input;
}

// Decodes the first video frame and returns its average brightness (0-255), or -1.
double firstFrameBrightness(AVFormatContext* input, int stream) {
    const AVCodecParameters* par = input->streams[stream]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    std::unique_ptr<AVCodecContext, CodecFree> decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), par) < 0 || avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return -1;
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    while (av_read_frame(input, packet.get()) >= 0) {
        // Noted before av_packet_unref, which resets the packet's fields, including the stream
        // index.
        const bool ours = packet->stream_index == stream;
        if (ours) avcodec_send_packet(decoder.get(), packet.get());
        av_packet_unref(packet.get());
        // A decoder may want several packets before it gives out a picture. Until then this call
        // returns an error code and the loop reads on.
        if (ours && avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            double sum = 0;
            // Sums the first plane, one byte per sample, which holds the brightness in 8-bit
            // planar YUV. Rows are linesize bytes apart, which can exceed the width because of
            // padding: with a linesize of 1344, the sample at x = 3, y = 1 is byte 1347.
            for (int y = 0; y < frame->height; ++y)
                for (int x = 0; x < frame->width; ++x) sum += frame->data[0][y * frame->linesize[0] + x];
            return sum / (static_cast<double>(frame->width) * frame->height);
        }
    }
    return -1;
}

// Width and height are those of the coded picture, before any turning. The portrait movie is
// stored as 1280 x 720 and shown as 720 x 1280.
struct MovieCase {
    const char* name;
    int storedWidth, storedHeight;
    double rotation;  // as av_display_rotation_get reads it; 0 without a matrix
};

TEST(BundleMovies, SampleMoviesPlayWithPictureAndSound) {
    for (const MovieCase& c : {MovieCase{"sample.mov", 1280, 720, 0.0}, MovieCase{"sample-portrait.mov", 1280, 720, -90.0}}) {
        const QString path = filePath(QString::fromLatin1(c.name));
        Input input = openMovie(path);
        ASSERT_TRUE(input) << qPrintable(path);
        // The duration is an integer in units of 1/AV_TIME_BASE second, so 12500000 becomes 12.5.
        // Without the cast the fraction would be lost.
        const double seconds = input->duration / static_cast<double>(AV_TIME_BASE);
        EXPECT_GE(seconds, 10.0) << c.name;
        EXPECT_LE(seconds, 15.0) << c.name;
        const int video = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const int audio = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        // av_find_best_stream returns a negative error code when there is no such stream, so both
        // results are checked before they index the stream array.
        ASSERT_GE(video, 0) << c.name;
        ASSERT_GE(audio, 0) << c.name;
        const AVStream* v = input->streams[video];
        EXPECT_EQ(v->codecpar->codec_id, AV_CODEC_ID_H264) << c.name;
        EXPECT_EQ(input->streams[audio]->codecpar->codec_id, AV_CODEC_ID_AAC) << c.name;
        EXPECT_EQ(v->codecpar->width, c.storedWidth) << c.name;
        EXPECT_EQ(v->codecpar->height, c.storedHeight) << c.name;

        // Null when the stream carries no matrix. The upright movie may lack one or have one
        // without rotation; the portrait movie must have it.
        const auto* matrix = reinterpret_cast<const int32_t*>(av_stream_get_side_data(v, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
        if (c.rotation == 0.0) {
            if (matrix) {
                EXPECT_NEAR(av_display_rotation_get(matrix), 0.0, 0.01) << c.name;
            }
        } else {
            ASSERT_TRUE(matrix) << c.name << " needs a display matrix";
            // FFmpeg gives the angle counterclockwise, so -90 is a quarter turn clockwise.
            EXPECT_NEAR(av_display_rotation_get(matrix), c.rotation, 0.01) << c.name;
            // Shown turned clockwise: (0, 1, -1, 0), shifted right by the stored height.
            EXPECT_EQ(matrix[0], 0);
            // Entries are 16.16 fixed point, so 1 << 16 stands for 1.0. A stored point (x, y) is
            // shown at (720 - y, x): the top left corner (0, 0) moves to the top right at (720,
            // 0), and the bottom left (0, 720) moves to (0, 0).
            EXPECT_EQ(matrix[1], 1 << 16);
            EXPECT_EQ(matrix[3], -(1 << 16));
            EXPECT_EQ(matrix[4], 0);
            // The shift to the right, 720 x 65536 = 47185920. Without it the turned picture would
            // lie at negative x, outside the frame.
            EXPECT_EQ(matrix[6], c.storedHeight * 65536);
        }
        const double brightness = firstFrameBrightness(input.get(), video);
        // The value -1, returned when nothing could be decoded, fails here as well.
        EXPECT_GT(brightness, 40.0) << c.name << " first frame should show the scene, not black";
        EXPECT_LT(brightness, 230.0) << c.name;
    }
}

// ---- songs --------------------------------------------------------------------------------

TEST(BundleSongs, EachSongIsAShortTaggedPlayableTuneWithACover) {
    const QString folder = QDir(bundleRoot()).filePath(QStringLiteral("Music"));
    const std::vector<vf::platform::MediaItem> songs = vf::platform::MusicLibrary::scan({folder});
    // At least three songs are needed; an empty result would otherwise skip the loop and pass.
    ASSERT_GE(songs.size(), 3u) << qPrintable(folder);
    std::set<QString> titles;
    for (const auto& song : songs) {
        // Adds the song's path to each failure message in this pass, which is why the checks below
        // do not print it.
        SCOPED_TRACE(song.filePath.toStdString());
        EXPECT_FALSE(song.assetURL.isEmpty()) << "the sound must decode";
        EXPECT_NE(song.title, QFileInfo(song.filePath).completeBaseName()) << "a title tag, not the file name";
        EXPECT_FALSE(song.artist.isEmpty());
        EXPECT_FALSE(song.albumTitle.isEmpty());
        EXPECT_GE(song.playbackDuration, 20.0);
        EXPECT_LE(song.playbackDuration, 30.0);
        EXPECT_FALSE(song.artwork.isNull());
        // Equal titles collapse into one entry, so the size comparison after the loop fails if two
        // songs share a title.
        titles.insert(song.title);

        // Opened again through FFmpeg, to look at the codec and the bit rate of the file itself.
        Input input = openMovie(song.filePath);
        ASSERT_TRUE(input);
        const int audio = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        ASSERT_GE(audio, 0);
        EXPECT_EQ(input->streams[audio]->codecpar->codec_id, AV_CODEC_ID_AAC);
        // In bits per second for the whole file. At this limit a song of 30 seconds takes 160000 x
        // 30 / 8 = 600000 bytes.
        EXPECT_LE(input->bit_rate, 160000) << "a modest bit rate keeps the bundle small";
    }
    EXPECT_EQ(titles.size(), songs.size()) << "every song has its own title";
}

// ---- size ---------------------------------------------------------------------------------

TEST(BundleSize, StaysSmallEnoughToKeepInTheRepository) {
    qint64 total = 0;
    for (const QString& folder :
         {QStringLiteral("images"), QStringLiteral("files"), QStringLiteral("fonts"), QStringLiteral("Music")}) {
        const QDir dir(QDir(bundleRoot()).filePath(folder));
        // Takes the files directly inside each folder and does not descend into subfolders. A
        // folder that does not exist adds nothing.
        for (const QFileInfo& info : dir.entryInfoList(QDir::Files)) total += info.size();
    }
    // 20 MiB, or 20971520 bytes, counted over the four folders together.
    EXPECT_LT(total, 20ll * 1024 * 1024);
}

}  // namespace
