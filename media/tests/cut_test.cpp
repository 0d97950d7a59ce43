// Stream-copy cuts of movies whose pictures are stored out of order (B-frames in a pyramid,
// as phones and cameras write them): the cut shows exactly the asked window.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <utility>

#include "media/export_session.h"
#include "media/tests/media_fixtures.h"
#include "media/tests/sound_check.h"
#include "testsupport/test_support.h"

namespace vf::media {
namespace {

namespace fs = std::filesystem;
using media::test::shownPictureTimes;

double movieSeconds(const fs::path& movie) {
    const auto r = vf::test::runCommand(
        {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", movie.string()});
    return r.exitCode == 0 ? std::stod(r.output) : -1;
}

TEST(PassthroughCut, ReorderedPicturesStayInsideTheWindow) {
    vf::test::TempDir dir;
    const QSize size(320, 240);
    struct Case {
        int fps;
        double start, end;
        FileType type;
    };
    // Windows that start and end off the key frames, in both file types.
    int n = 0;
    for (const Case& c : {Case{8, 1.5, 3.25, FileType::QuickTimeMovie}, Case{8, 0.875, 4.0, FileType::MPEG4},
                          Case{30, 1.0, 2.5, FileType::QuickTimeMovie}, Case{30, 0.5, 3.9, FileType::MPEG4}}) {
        const std::string label = std::to_string(c.fps) + " fps, " + std::to_string(c.start) + " to " + std::to_string(c.end);
        const fs::path source = dir / ("pyramid" + std::to_string(c.fps) + ".mp4");
        if (!fs::exists(source)) {
            vf::test::ClipOptions o;
            o.seconds = 5;
            o.fps = c.fps;
            // Three B-frames in a pyramid on every stretch: pictures are decoded up to four
            // places before they show, and reference pictures show after the ones between.
            o.extraOutputArgs = {"-x264-params", "bframes=3:b-pyramid=normal:b-adapt=0:keyint=" + std::to_string(3 * c.fps)};
            ASSERT_FALSE(vf::test::makeClip(source, o).empty());
        }
        const fs::path out = dir / ("cut" + std::to_string(++n) + (c.type == FileType::MPEG4 ? ".mp4" : ".mov"));
        auto asset = Asset::open(source.string());
        auto s = ExportSession::create(asset, ExportPreset::Passthrough);
        s->setOutputURL(out.string());
        s->setOutputFileType(c.type);
        s->setTimeRange(TimeRange::fromTimeToTime(Time::makeWithSeconds(c.start, 600), Time::makeWithSeconds(c.end, 600)));
        ASSERT_EQ(test::runExport(s), ExportStatus::Completed) << label << ": " << s->error()->localizedDescription;

        const double frame = 1.0 / c.fps;
        const double window = c.end - c.start;
        // Copied, not re-encoded: the pictures after the window are still stored, only hidden.
        auto cut = Asset::open(out.string());
        ASSERT_EQ(cut->tracksWithMediaType(MediaType::Video).size(), 1u) << label;
        EXPECT_EQ(cut->tracksWithMediaType(MediaType::Video)[0].info().codecName, "h264") << label;
        EXPECT_NEAR(movieSeconds(out), window, 0.002) << label;
        EXPECT_NEAR(cut->duration().seconds(), window, 0.002) << label;
        const std::vector<double> shown = shownPictureTimes(out);
        ASSERT_FALSE(shown.empty()) << label;
        EXPECT_NEAR(shown.front(), 0.0, 0.001) << label;
        EXPECT_NEAR(shown.back() + frame, window, frame + 0.001) << label;
        EXPECT_LT(shown.back(), window) << label;
        EXPECT_NEAR(double(shown.size()), window * c.fps, 1.0) << label;
        // The first picture shown is the source's picture at the window's start.
        const QImage first = test::ffmpegFrame(out, -1, size);
        EXPECT_GT(test::psnr(first, test::ffmpegFrame(source, c.start, size)), 60) << label;
        EXPECT_LT(test::psnr(first, test::ffmpegFrame(source, c.start + frame, size)), 40) << label;
    }
}

// Every picture (320x240) the ffmpeg program shows (edit list applied, none repeated or
// dropped to keep a rate), as grey bytes: a copied picture decodes to exactly the source's bytes, so a
// picture of the cut names the source picture it is.
std::vector<std::string> shownPictures(const fs::path& movie) {
    const fs::path raw = movie.string() + ".grey";
    const auto r = vf::test::runCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", movie.string(),
                                         "-map", "0:v:0", "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt",
                                         "gray", raw.string()});
    std::vector<std::string> pictures;
    if (r.exitCode != 0) return pictures;
    std::ifstream in(raw, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const size_t size = 320 * 240;
    for (size_t at = 0; at + size <= bytes.size(); at += size) pictures.push_back(bytes.substr(at, size));
    fs::remove(raw);
    return pictures;
}

// The decode and presentation times of the stored pictures, as ffprobe reads them.
struct PacketTimes {
    std::vector<int64_t> pts, dts;
};
PacketTimes videoPackets(const fs::path& movie) {
    const auto r = vf::test::runCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                         "packet=pts,dts", "-of", "csv=p=0", movie.string()});
    PacketTimes t;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);) {
        long long pts = 0, dts = 0;
        if (std::sscanf(line.c_str(), "%lld,%lld", &pts, &dts) != 2) continue;
        t.pts.push_back(pts);
        t.dts.push_back(dts);
    }
    return t;
}

// Whether the first 'ctts' box of a file is version 1 (composition offsets below zero).
bool hasSignedCompositionOffsets(const fs::path& movie) {
    std::ifstream in(movie, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const size_t at = bytes.find("ctts");
    return at != std::string::npos && at + 4 < bytes.size() && bytes[at + 4] == 1;
}

uint32_t be32(const std::string& d, size_t at) {
    return uint32_t(uint8_t(d[at])) << 24 | uint32_t(uint8_t(d[at + 1])) << 16 | uint32_t(uint8_t(d[at + 2])) << 8 |
           uint8_t(d[at + 3]);
}
void putBe32(std::string& d, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) d[at + size_t(i)] = char(uint8_t(v >> (24 - 8 * i)));
}

// Where a box lies in a file's bytes.
struct BoxSpan {
    size_t at = 0, end = 0;
};
// The first box of `type` directly inside [begin, end) (the fixture has 32-bit sizes only).
std::optional<BoxSpan> childBox(const std::string& d, size_t begin, size_t end, const char* type) {
    for (size_t at = begin; at + 8 <= end;) {
        const size_t size = be32(d, at);
        if (size < 8 || at + size > end) return std::nullopt;
        if (d.compare(at + 4, 4, type) == 0) return BoxSpan{at, at + size};
        at += size;
    }
    return std::nullopt;
}

// A sample table of (count, value) runs as one value a sample, and back.
std::vector<uint32_t> perSample(const std::string& d, const BoxSpan& box) {
    std::vector<uint32_t> values;
    const uint32_t runs = be32(d, box.at + 12);
    for (uint32_t i = 0; i < runs && box.at + 24 + 8 * size_t(i) <= box.end; ++i) {
        values.insert(values.end(), be32(d, box.at + 16 + 8 * size_t(i)), be32(d, box.at + 20 + 8 * size_t(i)));
    }
    return values;
}
std::string runsBox(const char* type, uint8_t version, const std::vector<uint32_t>& values) {
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    for (uint32_t v : values) {
        if (!runs.empty() && runs.back().second == v) {
            ++runs.back().first;
        } else {
            runs.emplace_back(1, v);
        }
    }
    std::string box(16 + 8 * runs.size(), '\0');
    putBe32(box, 0, uint32_t(box.size()));
    box.replace(4, 4, type);
    box[8] = char(version);
    putBe32(box, 12, uint32_t(runs.size()));
    for (size_t i = 0; i < runs.size(); ++i) {
        putBe32(box, 16 + 8 * i, runs[i].first);
        putBe32(box, 20 + 8 * i, runs[i].second);
    }
    return box;
}

// Makes the last two pictures (in decode order) of the movie's first track decode `frames`
// picture durations later and show at the same times: a gap in the decode times before them, and their
// composition offsets that much further below zero, as the end of a phone's HEVC has them.
// The movie's index must be the last box of the file (it grows).
bool delayLastTwoDecodes(const fs::path& movie, uint32_t frames) {
    std::string d;
    {
        std::ifstream in(movie, std::ios::binary);
        d.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<BoxSpan> chain;  // moov, trak, mdia, minf, stbl
    size_t begin = 0, end = d.size();
    for (const char* type : {"moov", "trak", "mdia", "minf", "stbl"}) {
        const auto box = childBox(d, begin, end, type);
        if (!box) return false;
        chain.push_back(*box);
        begin = box->at + 8;
        end = box->end;
    }
    if (chain[0].end != d.size()) return false;
    const auto stts = childBox(d, begin, end, "stts");
    const auto ctts = childBox(d, begin, end, "ctts");
    if (!stts || !ctts || ctts->at < stts->at) return false;
    std::vector<uint32_t> deltas = perSample(d, *stts), offsets = perSample(d, *ctts);
    const size_t n = deltas.size();
    if (n < 3 || offsets.size() != n) return false;
    const uint32_t gap = frames * deltas[n - 3];
    deltas[n - 3] += gap;
    offsets[n - 2] -= gap;  // two's complement: a signed offset in a version 1 table
    offsets[n - 1] -= gap;
    const std::string newStts = runsBox("stts", 0, deltas), newCtts = runsBox("ctts", 1, offsets);
    const long growth = long(newStts.size() + newCtts.size()) - long(stts->end - stts->at) - long(ctts->end - ctts->at);
    d.replace(ctts->at, ctts->end - ctts->at, newCtts);  // the later box first: the earlier keeps its place
    d.replace(stts->at, stts->end - stts->at, newStts);
    for (const BoxSpan& box : chain) putBe32(d, box.at, uint32_t(long(be32(d, box.at)) + growth));
    std::ofstream out(movie, std::ios::binary | std::ios::trunc);
    out.write(d.data(), std::streamsize(d.size()));
    return bool(out);
}

struct Window {
    double start, end;  // seconds; end < 0: the movie's end
    FileType type;
    // Passthrough, or a re-encoding export that copies the untouched picture (as the sound
    // renders ask for); the second copies only from the movie's start.
    ExportPreset preset = ExportPreset::Passthrough;
};

// Cuts `source` (pictures at `fps`, every one different) to `w` with a stream copy and
// checks the cut by decoding it: it shows exactly the source's pictures that are on screen
// during the window, from the one on screen at its start, at valid times from 0, for about
// the window's length, with its sound.
void expectCopiedWindow(const fs::path& source, int fps, const std::string& codec, const Window& w,
                        const fs::path& out) {
    const std::string label = source.filename().string() + " " + std::to_string(w.start) + " to " +
                              (w.end < 0 ? std::string("end") : std::to_string(w.end)) +
                              (w.preset == ExportPreset::Passthrough ? "" : ", picture copied by a re-encode");
    SCOPED_TRACE(label);
    auto asset = Asset::open(source.string());
    ASSERT_TRUE(asset->isReadable());
    const double end = w.end < 0 ? asset->duration().seconds() : w.end;
    auto s = ExportSession::create(asset, w.preset);
    s->setCopiesUntouchedVideo(true);
    s->setOutputURL(out.string());
    s->setOutputFileType(w.type);
    const Time start = Time::makeWithSeconds(w.start, 600);
    s->setTimeRange(w.end < 0 ? TimeRange::fromTimeToTime(start, asset->duration())
                              : TimeRange::fromTimeToTime(start, Time::makeWithSeconds(w.end, 600)));
    ASSERT_EQ(test::runExport(s), ExportStatus::Completed) << s->error()->localizedDescription;
    if (w.preset == ExportPreset::Passthrough) {
        EXPECT_TRUE(s->copiedStreams());
    }

    auto cut = Asset::open(out.string());
    ASSERT_EQ(cut->tracksWithMediaType(MediaType::Video).size(), 1u);
    EXPECT_EQ(cut->tracksWithMediaType(MediaType::Video)[0].info().codecName, codec);

    // The pictures: the run of source pictures on screen in [start, end), the first of them
    // the one on screen at the start even when the start falls between two pictures.
    static std::map<std::string, std::vector<std::string>> sources;
    auto& all = sources[source.string()];
    if (all.empty()) all = shownPictures(source);
    const auto pictures = shownPictures(out);
    ASSERT_FALSE(pictures.empty());
    const auto first = std::find(all.begin(), all.end(), pictures.front());
    ASSERT_NE(first, all.end()) << "the first picture is none of the source's";
    const long onScreenAtStart = std::lround(std::floor(w.start * fps + 1e-6));
    const long lastOnScreen = std::lround(std::ceil(end * fps - 1e-6)) - 1;
    EXPECT_EQ(first - all.begin(), onScreenAtStart);
    EXPECT_EQ(long(pictures.size()), lastOnScreen - onScreenAtStart + 1);
    size_t differing = 0;
    for (size_t i = 0; i < pictures.size(); ++i) {
        const size_t k = size_t(first - all.begin()) + i;
        if (k >= all.size() || pictures[i] != all[k]) ++differing;
    }
    EXPECT_EQ(differing, 0u) << "pictures out of the source's order";

    // The times: the first picture at 0, then rising; decode times rising, none after the
    // picture's own time; the movie about as long as the window.
    const std::vector<double> shown = shownPictureTimes(out);
    ASSERT_FALSE(shown.empty());
    EXPECT_NEAR(shown.front(), 0.0, 0.001);
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()) &&
                std::adjacent_find(shown.begin(), shown.end()) == shown.end());
    const PacketTimes packets = videoPackets(out);
    ASSERT_FALSE(packets.dts.empty());
    for (size_t i = 0; i < packets.dts.size(); ++i) {
        EXPECT_LE(packets.dts[i], packets.pts[i]) << "packet " << i;
        if (i > 0) {
            EXPECT_LT(packets.dts[i - 1], packets.dts[i]) << "packet " << i;
        }
    }
    const double frame = 1.0 / fps;
    EXPECT_NEAR(movieSeconds(out), end - w.start, frame);
    const auto decoded = vf::test::runCommand({"ffmpeg", "-hide_banner", "-v", "error", "-i", out.string(), "-f", "null", "-"});
    EXPECT_EQ(decoded.exitCode, 0);
    EXPECT_EQ(decoded.output, "") << "the cut decodes without complaint";

    // The sound: there, the tone from the first moment (give or take the ramp of the
    // first AAC frame, a 48th of a second) to the last.
    const auto sound = test::decodeMono(out);
    EXPECT_NEAR(double(sound.size()) / test::kCheckRate, end - w.start, frame);
    EXPECT_GE(test::firstSound(sound), 0.0);
    EXPECT_LT(test::firstSound(sound), 0.025);
    const double heard = double(sound.size()) / test::kCheckRate;
    EXPECT_NEAR(test::toneFrequency(sound, 0.0, heard), 440.0, 10.0);
}

// Phones store reordered HEVC with decode times after display times (composition offsets
// below zero, in a version 1 'ctts'). A copy keeps every packet a shown picture needs and
// writes times a muxer and a player accept, to the movie's end and in a short window.
TEST(PassthroughCut, PhoneHevcWithNegativeCompositionOffsets) {
    vf::test::TempDir dir;
    const fs::path source = dir / "phone.mov";
    const auto made = vf::test::runCommand(
        {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
         "testsrc2=size=320x240:rate=30:duration=4", "-f", "lavfi", "-i",
         "sine=frequency=440:sample_rate=48000:duration=4", "-ac", "2", "-c:v", "libx265", "-pix_fmt", "yuv420p",
         "-preset", "ultrafast", "-x265-params", "bframes=4:b-pyramid=1:keyint=30:log-level=error", "-tag:v", "hvc1",
         "-c:a", "aac", "-movflags", "negative_cts_offsets", source.string()});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    // The last two pictures decode three frames after the rest would have them: the reader
    // of the source gives them decode times after their display times.
    ASSERT_TRUE(delayLastTwoDecodes(source, 3));
    ASSERT_TRUE(hasSignedCompositionOffsets(source));
    const PacketTimes sourcePackets = videoPackets(source);
    ASSERT_GT(sourcePackets.dts.back(), sourcePackets.pts.back());
    int n = 0;
    // To the end from on and off a key frame and from the start; short windows inside a
    // group of pictures, one of them just before a key frame that is decoded six pictures
    // before it shows (a seek to the window's start by decode time finds that key frame).
    for (const Window& w : {Window{1.0, -1, FileType::QuickTimeMovie}, Window{1.4, -1, FileType::MPEG4},
                            Window{0.0, -1, FileType::QuickTimeMovie}, Window{2.3, 2.45, FileType::QuickTimeMovie},
                            Window{1.85, 1.95, FileType::MPEG4},
                            Window{0.0, -1, FileType::MPEG4, ExportPreset::HighestQuality},
                            Window{0.0, 2.45, FileType::QuickTimeMovie, ExportPreset::HighestQuality}}) {
        ++n;
        expectCopiedWindow(source, 30, "hevc", w, dir / ("hevc" + std::to_string(n) + (w.type == FileType::MPEG4 ? ".mp4" : ".mov")));
    }
}

// A window that starts between two pictures opens on the picture on screen at its start,
// not on the next one (which would lose up to a picture's time, an eighth of a second at
// 8 fps), in movies with B-frames in a pyramid.
TEST(PassthroughCut, OpensOnThePictureOnScreenAtTheStart) {
    vf::test::TempDir dir;
    struct Case {
        int fps;
        Window window;
    };
    int n = 0;
    for (const Case& c : {Case{30, {1.31, 2.5, FileType::QuickTimeMovie}}, Case{30, {1.31, -1, FileType::MPEG4}},
                          Case{8, {1.3, 3.0, FileType::QuickTimeMovie}}, Case{8, {0.93, 2.51, FileType::MPEG4}},
                          Case{8, {2.06, -1, FileType::QuickTimeMovie}}, Case{8, {1.25, 2.0, FileType::QuickTimeMovie}}}) {
        const fs::path source = dir / ("pyramid" + std::to_string(c.fps) + ".mp4");
        if (!fs::exists(source)) {
            vf::test::ClipOptions o;
            o.seconds = 4;
            o.fps = c.fps;
            // One tone on both sides, so the mixed-down check below hears 440 Hz.
            o.audioChannels = 1;
            o.extraOutputArgs = {"-ac", "2", "-x264-params",
                                 "b-pyramid=normal:bframes=3:b-adapt=0:keyint=" + std::to_string(2 * c.fps)};
            ASSERT_FALSE(vf::test::makeClip(source, o).empty());
        }
        ++n;
        expectCopiedWindow(source, c.fps, "h264", c.window,
                           dir / ("onscreen" + std::to_string(n) + (c.window.type == FileType::MPEG4 ? ".mp4" : ".mov")));
    }
}

}  // namespace
}  // namespace vf::media
