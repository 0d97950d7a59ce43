#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>

#include "editor/render/sound_renders.h"
#include "testsupport/test_support.h"
#include "testsupport/video_check.h"

namespace vf::editor {
namespace {

namespace fs = std::filesystem;

constexpr int kRate = 8000;  // the sample rate sounds are decoded at for the checks

QString qpath(const fs::path& p) { return QString::fromStdString(p.string()); }
QUrl qurl(const fs::path& p) { return QUrl::fromLocalFile(qpath(p)); }

// Waits on the main loop for a render's one completion.
media::RenderOutcome await(const std::function<std::shared_ptr<media::RenderJob>(SoundRenderCompletion)>& start) {
    std::optional<media::RenderOutcome> outcome;
    int calls = 0;
    start([&](const media::RenderOutcome& o) {
        outcome = o;
        ++calls;
    });
    QElapsedTimer timer;
    timer.start();
    while (!outcome && timer.elapsed() < 120000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    media::RenderRunner::shared().waitUntilIdle(std::chrono::seconds(10));
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    return outcome.value_or(media::RenderOutcome::cancelled());
}

void ffmpeg(std::vector<std::string> args) {
    std::vector<std::string> cmd = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"};
    cmd.insert(cmd.end(), args.begin(), args.end());
    const auto r = test::runCommand(cmd);
    ASSERT_EQ(r.exitCode, 0) << r.output;
}

// A sine song of `seconds` in AAC.
fs::path makeSong(const fs::path& out, double seconds, int frequency) {
    ffmpeg({"-f", "lavfi", "-i",
            "sine=frequency=" + std::to_string(frequency) + ":sample_rate=44100:duration=" + std::to_string(seconds),
            "-c:a", "aac", "-b:a", "64k", out.string()});
    return out;
}

// A small movie whose sound is a rising chirp (every moment sounds different, so an offset
// shows), starting `audioStart` seconds after the picture.
fs::path makeChirpMovie(const fs::path& out, double seconds, double audioStart) {
    const std::string secs = std::to_string(seconds);
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=30:duration=" + secs, "-itsoffset",
            std::to_string(audioStart), "-f", "lavfi", "-i",
            "aevalsrc=sin(2*PI*(150+400*t)*t):s=44100:d=" + std::to_string(seconds - audioStart), "-c:v", "libx264",
            "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "96k", out.string()});
    return out;
}

fs::path clip(const fs::path& out, double seconds, int width, int height, bool audio) {
    test::ClipOptions options;
    options.seconds = seconds;
    options.width = width;
    options.height = height;
    options.audio = audio;
    return test::makeClip(out, options);
}

std::string probe(const fs::path& file, const std::string& entries, const std::string& streams = "") {
    std::vector<std::string> cmd = {"ffprobe", "-v", "error"};
    if (!streams.empty()) cmd.insert(cmd.end(), {"-select_streams", streams});
    cmd.insert(cmd.end(), {"-show_entries", entries, "-of", "default=nw=1:nk=1", file.string()});
    return test::runCommand(cmd).output;
}

double formatDuration(const fs::path& file) { return std::atof(probe(file, "format=duration").c_str()); }
int streamCount(const fs::path& file, const std::string& kind) {
    const std::string out = probe(file, "stream=index", kind);
    return int(std::count(out.begin(), out.end(), '\n'));
}

// The first sound of `file`, mono at kRate, silence before a late start included.
std::vector<float> decodeSound(const fs::path& file) {
    const fs::path raw = fs::path(file.string() + ".raw");
    ffmpeg({"-i", file.string(), "-map", "0:a:0", "-af", "aresample=async=1:first_pts=0", "-ac", "1", "-ar",
            std::to_string(kRate), "-f", "s16le", raw.string()});
    std::ifstream in(raw, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        int16_t v;
        std::memcpy(&v, bytes.data() + 2 * i, 2);
        samples[i] = v / 32768.0f;
    }
    fs::remove(raw);
    return samples;
}

// The amplitude of `frequency` between two times (Goertzel).
double toneLevel(const std::vector<float>& s, double from, double to, double frequency) {
    const size_t a = size_t(from * kRate), b = std::min(s.size(), size_t(to * kRate));
    if (b <= a) return 0;
    const double w = 2 * std::numbers::pi * frequency / kRate, k = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = a; i < b; ++i) {
        const double s0 = s[i] + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return 2 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - k * s1 * s2)) / double(b - a);
}

double rms(const std::vector<float>& s, double from, double to) {
    const size_t a = size_t(from * kRate), b = std::min(s.size(), size_t(to * kRate));
    double sum = 0;
    for (size_t i = a; i < b; ++i) sum += double(s[i]) * s[i];
    return b > a ? std::sqrt(sum / double(b - a)) : 0;
}

// The shift (seconds) of `b` against `a` that lines their sounds up best, within ±0.2 s.
double soundOffset(const std::vector<float>& a, const std::vector<float>& b) {
    const int maxLag = kRate / 5;
    int best = 0;
    double bestScore = -1e30;
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        double score = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            const long j = long(i) + lag;
            if (j >= 0 && j < long(b.size())) score += double(a[i]) * b[size_t(j)];
        }
        if (score > bestScore) {
            bestScore = score;
            best = lag;
        }
    }
    return double(best) / kRate;
}

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// An overlay whose left half is opaque red and right half transparent.
QImage halfRedOverlay(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter(&image).fillRect(QRect(0, 0, size.width() / 2, size.height()), Qt::red);
    return image;
}

TEST(AudioMerge, SongIsCutOrPaddedToTheMovieAndReplacesItsSound) {
    struct Case {
        double songSeconds;
        const char* name;
    };
    for (const Case c : {Case{3.0, "longer song"}, Case{1.0, "shorter song"}}) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const auto movie = clip(dir / "movie.mov", 2.0, 160, 120, true);
        const auto song = makeSong(dir / "song.m4a", c.songSeconds, 1000);
        const auto out = dir / "FinalVideo.mov";
        const auto outcome = await([&](auto done) { return mergeAudio(qurl(song), qurl(movie), qpath(out), done); });
        ASSERT_TRUE(outcome.succeeded()) << outcome.message();
        EXPECT_EQ(outcome.outputPath, out.string());

        EXPECT_EQ(streamCount(out, "v"), 1);
        EXPECT_EQ(streamCount(out, "a"), 1);
        EXPECT_NEAR(formatDuration(out), 2.0, 0.1);
        EXPECT_NEAR(std::atof(probe(out, "stream=duration", "a").c_str()), 2.0, 0.1);

        const auto sound = decodeSound(out);
        EXPECT_NEAR(double(sound.size()) / kRate, 2.0, 0.1);
        EXPECT_GT(toneLevel(sound, 0.1, 0.9, 1000), 0.1);     // the song
        EXPECT_LT(toneLevel(sound, 0.1, 0.9, 440), 0.01);     // not the movie's own tone
        if (c.songSeconds > 2.0) {
            EXPECT_GT(toneLevel(sound, 1.2, 1.9, 1000), 0.1);  // the song goes on to the end
        } else {
            EXPECT_LT(rms(sound, 1.2, 1.95), 0.003);           // silence after the song
        }
    }
}

TEST(AudioMerge, TurnedMovieKeepsItsTurn) {
    test::TempDir dir;
    const auto movie = clip(dir / "movie.mov", 1.0, 160, 120, true);
    ASSERT_TRUE(test::setFirstTrackMatrix(movie, 0, 1, -1, 0, 120, 0));
    ASSERT_NE(test::displayRotation(movie), 0);
    const auto song = makeSong(dir / "song.m4a", 1.0, 1000);
    const auto out = dir / "out.mov";
    const auto outcome = await([&](auto done) { return mergeAudio(qurl(song), qurl(movie), qpath(out), done); });
    ASSERT_TRUE(outcome.succeeded()) << outcome.message();
    EXPECT_EQ(test::displayRotation(out), test::displayRotation(movie));
    EXPECT_EQ(test::decodeFrames(out).width, 160);
}

// The picture's packets: times, flags and an MD5 of each one's data, one line a packet.
std::string videoPackets(const fs::path& file) {
    return test::runCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_data_hash", "MD5",
                             "-show_entries", "packet=pts_time,dts_time,duration_time,flags,data_hash", "-of",
                             "csv=p=0", file.string()})
        .output;
}

TEST(AudioMerge, UntouchedPictureIsCopiedWhateverItsForm) {
    struct Case {
        const char* name;
        std::vector<std::string> videoArgs;
    };
    const std::vector<Case> cases = {
        {"H.264 4:2:0 with reordered pictures", {"-c:v", "libx264", "-preset", "veryfast", "-bf", "2", "-g", "12", "-pix_fmt", "yuv420p"}},
        {"4:4:4", {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv444p"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const auto movie = dir / "movie.mov";
        std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=2", "-f", "lavfi",
                                         "-i", "sine=frequency=440:sample_rate=44100:duration=2"};
        args.insert(args.end(), c.videoArgs.begin(), c.videoArgs.end());
        args.insert(args.end(), {"-c:a", "aac", movie.string()});
        ffmpeg(args);
        const auto song = makeSong(dir / "song.m4a", 3.0, 1000);
        const auto out = dir / "FinalVideo.mov";
        const auto outcome = await([&](auto done) { return mergeAudio(qurl(song), qurl(movie), qpath(out), done); });
        ASSERT_TRUE(outcome.succeeded()) << outcome.message();

        EXPECT_NEAR(formatDuration(out), 2.0, 0.1);
        const auto sound = decodeSound(out);
        EXPECT_GT(toneLevel(sound, 0.1, 1.9, 1000), 0.1);
        EXPECT_LT(toneLevel(sound, 0.1, 1.9, 440), 0.01);
        const std::string source = videoPackets(movie), merged = videoPackets(out);
        ASSERT_FALSE(source.empty());
        EXPECT_EQ(merged, source);
        EXPECT_EQ(probe(out, "stream=pix_fmt", "v"), probe(movie, "stream=pix_fmt", "v"));
        const auto frames = test::decodeFrames(out);
        EXPECT_EQ(frames.width, 320);
        EXPECT_EQ(frames.height, 240);
        EXPECT_EQ(frames.frames.size(), 60u);
    }
}

TEST(AudioMerge, UnreadableSongFailsAndKeepsTheMovie) {
    test::TempDir dir;
    const auto movie = clip(dir / "FinalVideo.mov", 1.0, 160, 120, true);
    const std::string before = readAll(movie);
    std::ofstream(dir / "song.m4a") << "not a song";
    const auto silentSong = clip(dir / "silent.mov", 1.0, 64, 48, false);
    for (const fs::path& song : {dir / "song.m4a", silentSong, dir / "missing.m4a"}) {
        SCOPED_TRACE(song.string());
        // The movie is both the picture source and the output, as after an earlier merge.
        const auto outcome = await([&](auto done) { return mergeAudio(qurl(song), qurl(movie), qpath(movie), done); });
        EXPECT_FALSE(outcome.succeeded());
        EXPECT_NE(outcome.message().find("song"), std::string::npos) << outcome.message();
        EXPECT_EQ(readAll(movie), before);
    }
}

// An audiobook-like song: ten minutes of stereo AAC with a chapter track and cover art, in
// fragments listed by an index at the front (a ten-second piece looped by copying, so it is
// quick to make).
// Ten minutes of a 1 kHz (left) and 1.5 kHz (right) tone with cover art and two chapters.
// Fragmented, it lists its whole length in a global index before the fragments, as a long
// download does. (The FFmpeg here misreads the sound of a fragmented file with that index, so
// the whole song is checked in its plain form.)
fs::path makeAudiobook(const fs::path& dir, bool fragmented) {
    const fs::path piece = dir / "piece.m4a", cover = dir / "cover.png", chapters = dir / "chapters.txt",
                   book = dir / (fragmented ? "book.m4a" : "plainbook.m4a");
    if (!fs::exists(piece)) {
        ffmpeg({"-f", "lavfi", "-i", "aevalsrc=0.125*sin(2*PI*1000*t)|0.125*sin(2*PI*1500*t):c=stereo:s=44100:d=10",
                "-c:a", "aac", "-b:a", "32k", piece.string()});
        ffmpeg({"-f", "lavfi", "-i", "color=c=orange:s=64x64", "-frames:v", "1", cover.string()});
        std::ofstream(chapters) << ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=300000\ntitle=One\n"
                                   "[CHAPTER]\nTIMEBASE=1/1000\nSTART=300000\nEND=600000\ntitle=Two\n";
    }
    std::vector<std::string> args = {"-stream_loop", "59", "-i", piece.string(), "-i", cover.string(), "-i",
                                     chapters.string(), "-map", "0:a", "-map", "1:v", "-map_metadata", "2",
                                     "-map_chapters", "2", "-c:a", "copy", "-c:v", "png", "-disposition:v",
                                     "attached_pic"};
    if (fragmented) {
        args.insert(args.end(), {"-movflags", "+frag_keyframe+empty_moov+global_sidx", "-frag_duration", "10000000"});
    }
    args.push_back(book.string());
    ffmpeg(args);
    return book;
}

// Where the file's first top-level box of `type` begins (0: none).
uintmax_t boxOffset(const fs::path& file, const char* type) {
    std::ifstream in(file, std::ios::binary);
    uintmax_t at = 0;
    unsigned char header[16];
    while (in.seekg(std::streamoff(at)) && in.read(reinterpret_cast<char*>(header), 16)) {
        uintmax_t size = 0;
        for (int i = 0; i < 4; ++i) size = size << 8 | header[i];
        if (size == 1) {
            size = 0;
            for (int i = 8; i < 16; ++i) size = size << 8 | header[i];
        }
        if (std::memcmp(header + 4, type, 4) == 0) return at;
        if (size < 8) break;
        at += size;
    }
    return 0;
}

// A song whose index promises more sound than the file holds (a download cut short) fails the
// merge with a message, like a damaged movie, and writes nothing: not a movie without sound
// passed off as merged. The whole song, cover art and chapters included, merges.
TEST(AudioMerge, SongCutShortFailsAndTheWholeSongMerges) {
    test::TempDir dir;
    const auto movie = clip(dir / "movie.mov", 2.0, 160, 120, true);
    const auto book = makeAudiobook(dir.path(), true);
    // Sound, cover art and a chapter track.
    const std::string types = probe(book, "stream=codec_type");
    for (const char* type : {"audio\n", "video\n", "data\n"}) ASSERT_NE(types.find(type), std::string::npos) << types;
    // What the index lists (quietly: the loop's seams make the decoder complain on stderr).
    const auto listed = test::runCommand({"ffprobe", "-v", "quiet", "-show_entries", "format=duration", "-of", "csv=p=0",
                                          book.string()});
    ASSERT_NEAR(std::atof(listed.output.c_str()), 600.0, 1.0);
    const uintmax_t fragments = boxOffset(book, "moof"), sound = boxOffset(book, "mdat") + 8;
    ASSERT_GT(fragments, 0u);
    ASSERT_GT(sound, fragments);

    struct Cut {
        const char* name;
        uintmax_t bytes;
    };
    // Just before the fragments the index still lists ten minutes of sound, and not one
    // packet of it is there.
    for (const Cut& cut : {Cut{"inside the index", fragments / 3}, Cut{"before the fragments", fragments},
                           Cut{"a moment of sound", sound + 4096}}) {
        SCOPED_TRACE(cut.name);
        const auto song = dir / "cut.m4a", out = dir / "merged.mov";
        fs::copy_file(book, song, fs::copy_options::overwrite_existing);
        fs::resize_file(song, cut.bytes);
        const auto outcome = await([&](auto done) { return mergeAudio(qurl(song), qurl(movie), qpath(out), done); });
        EXPECT_FALSE(outcome.succeeded());
        EXPECT_FALSE(outcome.message().empty());
        EXPECT_FALSE(fs::exists(out));
    }

    const auto whole = makeAudiobook(dir.path(), false);
    const auto out = dir / "merged.mov";
    const auto outcome = await([&](auto done) { return mergeAudio(qurl(whole), qurl(movie), qpath(out), done); });
    ASSERT_TRUE(outcome.succeeded()) << outcome.message();
    EXPECT_EQ(test::runCommand({"ffprobe", "-v", "quiet", "-select_streams", "a", "-show_entries", "stream=codec_type",
                                "-of", "csv=p=0", out.string()})
                  .output,
              "audio\n");
    const auto merged = decodeSound(out);
    EXPECT_NEAR(double(merged.size()) / kRate, 2.0, 0.1);
    EXPECT_GT(toneLevel(merged, 0.1, 1.9, 1000), 0.03);  // the song's left channel, mixed down
}

TEST(AudioExtraction, WritesTheWholeSound) {
    test::TempDir dir;
    const auto movie = makeChirpMovie(dir / "movie.mov", 2.0, 0.5);
    const auto out = dir / "FinalVideo.m4a";
    const auto outcome = await([&](auto done) { return getAudioFromVideo(qurl(movie), qpath(out), done); });
    ASSERT_TRUE(outcome.succeeded()) << outcome.message();
    EXPECT_EQ(streamCount(out, "v"), 0);
    EXPECT_NEAR(formatDuration(out), 2.0, 0.1);
    const auto sound = decodeSound(out);
    EXPECT_LT(rms(sound, 0.0, 0.45), 0.003);  // the movie is silent before its sound starts
    EXPECT_NEAR(soundOffset(decodeSound(movie), sound), 0.0, 1.0 / 30);
}

TEST(VideoPass, OverlayIsStretchedOverTheUprightPictureWithoutSound) {
    test::TempDir dir;
    const auto movie = clip(dir / "movie.mov", 1.0, 160, 120, true);
    ASSERT_TRUE(test::setFirstTrackMatrix(movie, 0, 1, -1, 0, 120, 0));
    const auto out = dir / "FinalVideo.mov";
    // A wide overlay on a tall frame: stretched, its red half still covers the left half.
    const auto outcome = await([&](auto done) {
        return addBorderToVideo(qurl(movie), halfRedOverlay({400, 100}), qpath(out), done);
    });
    ASSERT_TRUE(outcome.succeeded()) << outcome.message();
    EXPECT_EQ(streamCount(out, "a"), 0);
    EXPECT_EQ(test::displayRotation(out), 0);
    const auto frames = test::decodeFrames(out);
    ASSERT_EQ(frames.width, 120);
    ASSERT_EQ(frames.height, 160);
    for (size_t f : {size_t(0), frames.frames.size() - 1}) {
        for (int y : {10, 80, 150}) {
            const auto red = frames.pixel(f, 20, y);
            EXPECT_GT(red.r, 200);
            EXPECT_LT(red.g, 60);
            EXPECT_LT(red.b, 60);
        }
    }
}

TEST(OverlayBurnIn, KeepsTheSourceSoundInSync) {
    struct Case {
        double audioStart;
        bool ontoItself;
        const char* name;
    };
    for (const Case c : {Case{0.0, false, "sound from the start"}, Case{0.5, true, "late sound, onto itself"}}) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const auto out = dir / "FinalVideo.mov";
        const auto movie = makeChirpMovie(c.ontoItself ? out : dir / "movie.mov", 2.0, c.audioStart);
        const auto sourceSound = decodeSound(movie);
        const auto sound = dir / "FinalVideo.m4a";
        const auto outcome = await([&](auto done) {
            return burnInOverlay(qurl(movie), halfRedOverlay({160, 120}), qpath(out), qpath(sound), done);
        });
        ASSERT_TRUE(outcome.succeeded()) << outcome.message();
        EXPECT_EQ(streamCount(out, "v"), 1);
        EXPECT_EQ(streamCount(out, "a"), 1);
        EXPECT_NEAR(formatDuration(out), 2.0, 0.1);
        const auto burnt = decodeSound(out);
        EXPECT_NEAR(soundOffset(sourceSound, burnt), 0.0, 1.0 / 30);
        EXPECT_LT(rms(burnt, 0.0, std::max(0.0, c.audioStart - 0.05)), 0.003);
        const auto frames = test::decodeFrames(out);
        ASSERT_FALSE(frames.frames.empty());
        EXPECT_GT(frames.pixel(0, 20, 60).r, 200);
        EXPECT_LT(frames.pixel(0, 20, 60).g, 60);
        // Only the picture file of the pass is gone; the extracted sound stays where asked.
        EXPECT_TRUE(fs::exists(sound));
        int files = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++files;
        EXPECT_EQ(files, c.ontoItself ? 2 : 3);
    }
}

TEST(OverlayBurnIn, SourceWithoutSoundGivesMovieWithoutSound) {
    test::TempDir dir;
    const auto movie = clip(dir / "movie.mov", 1.0, 160, 120, false);
    const auto out = dir / "FinalVideo.mov";
    const auto outcome = await([&](auto done) {
        return burnInOverlay(qurl(movie), halfRedOverlay({160, 120}), qpath(out), qpath(dir / "FinalVideo.m4a"), done);
    });
    ASSERT_TRUE(outcome.succeeded()) << outcome.message();
    EXPECT_EQ(streamCount(out, "v"), 1);
    EXPECT_EQ(streamCount(out, "a"), 0);
}

TEST(OverlayBurnIn, FailedStepFailsTheRenderAndKeepsTheMovie) {
    test::TempDir dir;
    const auto movie = clip(dir / "FinalVideo.mov", 1.0, 160, 120, true);
    const std::string before = readAll(movie);
    struct Case {
        fs::path source, sound;
        const char* name;
    };
    for (const Case& c : {Case{movie, dir / "no-such-folder" / "FinalVideo.m4a", "extraction cannot write"},
                          Case{dir / "missing.mov", dir / "FinalVideo.m4a", "no source"}}) {
        SCOPED_TRACE(c.name);
        const auto outcome = await([&](auto done) {
            return burnInOverlay(qurl(c.source), halfRedOverlay({160, 120}), qpath(movie), qpath(c.sound), done);
        });
        EXPECT_FALSE(outcome.succeeded());
        EXPECT_FALSE(outcome.message().empty());
        EXPECT_EQ(readAll(movie), before);
    }
}

}  // namespace
}  // namespace vf::editor
