// The camera on a generated source (lavfi): the preview, a recording decoded back (streams,
// length, sound in step with the picture), a source that ends mid-recording, sources that
// cannot be opened, a discarded recording, the session going away while recording and a
// disk that fills up.
#include "media/capture/camera_session.h"
#include "media/capture/tests/virtual_camera.h"
#include "testsupport/test_support.h"
#include "testsupport/video_check.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace vf::capture {
namespace {

using namespace std::chrono_literals;

// One picture's length at 30 pictures a second, about 33 ms. It is the tolerance for times below
// and turns a picture's index into seconds: picture 45 is at 1.5 s.
constexpr double kFrame = 1.0 / 30;

using test::flashAndBeep;

// Collects what the handlers report (on the session's threads).
struct Reports {
    // Guards the counters and lists, which the session's threads write while the test reads them.
    // A test must not hold it while it waits for a handler, as the handler needs it too.
    std::mutex mutex;
    int previews = 0;
    std::vector<RecordingResult> recordings;
    std::vector<std::string> stops;
    std::promise<RecordingResult> finished;
    // A promise takes one value and throws at a second, so only the first recording's result goes
    // into it; later ones are found in recordings.
    bool finishedSet = false;

    // The handlers keep a pointer to this object, so it has to outlive the session that calls
    // them. The tests therefore declare it before the camera or hold it in the fixture.
    CameraHandlers handlers() {
        return {[this] {
                    std::lock_guard lock(mutex);
                    ++previews;
                },
                [this](RecordingResult r) {
                    std::lock_guard lock(mutex);
                    recordings.push_back(r);
                    if (!finishedSet) finished.set_value(r), finishedSet = true;
                },
                [this](std::string message) {
                    std::lock_guard lock(mutex);
                    stops.push_back(std::move(message));
                }};
    }
};

// Waits until the session delivers pictures (a preview of the asked width arrives).
bool waitForPictures(CameraSession& camera, int width = 160) {
    // Polls for about 10 seconds (1000 tries, 10 ms apart). The first picture decides: one of the
    // wrong width gives false at once instead of another try.
    for (int i = 0; i < 1000; ++i) {
        const QImage preview = camera.takePreview(width);
        if (!preview.isNull()) return preview.width() == width && camera.isCapturing();
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

struct Probe {
    std::string videoCodec, audioCodec;
    int width = 0, height = 0, channels = 0;
    double videoSeconds = 0, audioSeconds = 0;
};

// Asks ffprobe about the first video and the first sound stream, one line of comma-separated
// values each. A stream that is not there gives no line to parse, so its codec stays empty and its
// numbers stay 0.
Probe probe(const std::filesystem::path& movie) {
    Probe p;
    auto ask = [&](const char* stream, const char* entries) {
        return vf::test::runCommand({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries", entries,
                                 "-of", "csv=p=0", movie.string()})
            .output;
    };
    char codec[32] = {};
    // Parses a line such as "h264,320,240,3.000000". The fields must stand in the order ffprobe
    // prints them, and %31 leaves room for the closing zero in the 32 characters.
    std::sscanf(ask("v:0", "stream=codec_name,width,height,duration").c_str(), "%31[^,],%d,%d,%lf", codec, &p.width,
                &p.height, &p.videoSeconds);
    p.videoCodec = codec;
    char sound[32] = {};
    std::sscanf(ask("a:0", "stream=codec_name,channels,duration").c_str(), "%31[^,],%d,%lf", sound, &p.channels,
                &p.audioSeconds);
    p.audioCodec = sound;
    return p;
}

// The movie's sound, mixed to mono at 48 kHz.
std::vector<float> decodeSound(const std::filesystem::path& movie) {
    // The samples go through a file beside the movie, removed again after reading. When ffmpeg
    // fails, as for a movie without sound, the result is empty, and the caller's check on the
    // number of beeps catches that.
    const auto raw = movie.string() + ".f32";
    const auto r = vf::test::runCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", movie.string(),
                                     "-map", "0:a:0", "-ac", "1", "-ar", "48000", "-f", "f32le", raw});
    std::vector<float> samples;
    if (r.exitCode != 0) return samples;
    std::ifstream in(raw, std::ios::binary);
    float s = 0;
    while (in.read(reinterpret_cast<char*>(&s), sizeof s)) samples.push_back(s);
    std::filesystem::remove(raw);
    return samples;
}

// Times (seconds) of the frames that are white all over.
std::vector<double> flashTimes(const vf::test::DecodedVideo& video) {
    // Looks at a grid of points instead of every pixel: at 320x240 that is x = 10 to 310 and y =
    // 10 to 210 in steps of 50, 35 points. The limit of 230 leaves room for what the encoding does
    // to pure white.
    std::vector<double> times;
    for (size_t i = 0; i < video.frames.size(); ++i) {
        bool white = true;
        for (int y = 10; y < video.height && white; y += 50) {
            for (int x = 10; x < video.width && white; x += 50) {
                const auto p = video.pixel(i, x, y);
                white = p.r > 230 && p.g > 230 && p.b > 230;
            }
        }
        // The time comes from the index alone, which holds because the pictures are evenly spaced
        // from 0: the 31st picture, index 30, is at 1.0 s.
        if (white) times.push_back(double(i) * kFrame);
    }
    return times;
}

// Times (seconds) at which a beep starts after at least 0.3 s of quiet.
std::vector<double> beepTimes(const std::vector<float>& sound) {
    std::vector<double> times;
    // One second before the start, so that a beep at the very first sample counts: 0 - (-48000) is
    // more than the 14400 samples of quiet asked for.
    int64_t lastLoud = -48000;
    for (size_t i = 0; i < sound.size(); ++i) {
        // A tone passes through zero many times in each beep. These quiet samples are skipped
        // without ending the beep; only 0.3 s without a loud one does that.
        if (std::abs(sound[i]) < 0.2f) continue;
        if (int64_t(i) - lastLoud > 48000 * 3 / 10) times.push_back(double(i) / 48000);
        // Moves on with every loud sample, so the quiet is measured from the end of the last beep
        // and not from its start.
        lastLoud = int64_t(i);
    }
    return times;
}

// The camera is a local of each test body, so it is gone, with its threads' last calls into
// reports, before these members are destroyed.
class CameraSessionTest : public ::testing::Test {
protected:
    vf::test::TempDir dir;
    Reports reports;
};

TEST_F(CameraSessionTest, RecordsThreeSecondsWithTheSoundInStepWithThePicture) {
    CameraSession camera(flashAndBeep(), reports.handlers());
    camera.start();
    ASSERT_TRUE(waitForPictures(camera));
    EXPECT_EQ(camera.pictureSize(), QSize(320, 240));
    EXPECT_NEAR(camera.frameRate(), 30.0, 0.01);

    const auto movie = dir / "Recording.mov";
    std::string error;
    ASSERT_TRUE(camera.startRecording(movie, &error)) << error;
    // Taken once startRecording() has returned, and the end is taken just before stopRecording(),
    // so the measured span leaves out the time those two calls need.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(camera.isRecording());
    std::this_thread::sleep_for(3s);  // the length of the recording, not a time limit
    const double asked = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    camera.stopRecording();
    EXPECT_FALSE(camera.isRecording());
    auto finished = reports.finished.get_future();
    ASSERT_EQ(finished.wait_for(60s), std::future_status::ready);
    const RecordingResult result = finished.get();
    ASSERT_EQ(result.file, movie) << result.message;
    EXPECT_TRUE(result.message.empty()) << result.message;
    // The movie is written under this name and renamed when finished, so a leftover would mean the
    // rename did not happen.
    EXPECT_FALSE(std::filesystem::exists(dir / ".Recording.mov.part"));

    const Probe p = probe(movie);
    EXPECT_EQ(p.videoCodec, "h264");
    EXPECT_EQ(p.audioCodec, "aac");
    EXPECT_EQ(p.width, 320);
    EXPECT_EQ(p.height, 240);
    EXPECT_EQ(p.channels, 2);
    // As long as it was recording (3 s and what the sleep overslept), within a frame.
    EXPECT_NEAR(p.videoSeconds, asked, kFrame + 0.002);
    // A floor that does not depend on the measured time: the sleep lasts at least 3 s, and one
    // picture may be missing at an edge.
    EXPECT_GE(p.videoSeconds, 3.0 - kFrame);
    EXPECT_NEAR(p.audioSeconds, p.videoSeconds, kFrame);
    EXPECT_NEAR(result.seconds, p.videoSeconds, 0.002);

    // Every picture due is there, and the preview kept running while recording.
    const vf::test::DecodedVideo video = vf::test::decodeFrames(movie);
    // For 3.0 s this asks for 89 to 91 pictures, so dropped or doubled pictures show even when the
    // length is right.
    EXPECT_NEAR(double(video.frames.size()), p.videoSeconds * 30, 1.0);
    EXPECT_EQ(result.framesRecorded, int64_t(video.frames.size()));
    EXPECT_FALSE(camera.takePreview(100).isNull());

    // A flash and its beep land within one frame of each other.
    const std::vector<double> flashes = flashTimes(video);
    const std::vector<double> beeps = beepTimes(decodeSound(movie));
    // Two flashes at least, so that sound drifting away from the picture shows at the later one.
    ASSERT_GE(flashes.size(), 2u);
    ASSERT_GE(beeps.size(), flashes.size());
    for (const double flash : flashes) {
        double nearest = 1e9;
        // Starts far beyond any beep, so the first one replaces it. Each flash needs a beep close
        // by, but a beep without a flash is let pass, since the sound may reach a little past the
        // pictures.
        for (const double beep : beeps) nearest = std::abs(beep - flash) < std::abs(nearest - flash) ? beep : nearest;
        EXPECT_NEAR(nearest, flash, kFrame) << "the flash at " << flash << " s; beeps at " << ::testing::PrintToString(beeps);
    }
}

// Nothing calls stopRecording() here: the end of the source alone has to finish the movie and
// report it.
TEST_F(CameraSessionTest, ASourceThatEndsMidRecordingLeavesAPlayableMovieAndAMessage) {
    CameraSession camera(flashAndBeep(1.5), reports.handlers());
    camera.start();
    ASSERT_TRUE(waitForPictures(camera));
    const auto movie = dir / "Cut short.mov";
    ASSERT_TRUE(camera.startRecording(movie));
    auto finished = reports.finished.get_future();
    ASSERT_EQ(finished.wait_for(60s), std::future_status::ready);
    const RecordingResult result = finished.get();
    ASSERT_EQ(result.file, movie) << result.message;
    EXPECT_FALSE(result.message.empty());
    EXPECT_FALSE(camera.isCapturing());
    {
        std::lock_guard lock(reports.mutex);
        // Read without waiting, so the test relies on sourceStopped being called before
        // recordingFinished. Both must carry the same message.
        ASSERT_EQ(reports.stops.size(), 1u);
        EXPECT_EQ(reports.stops[0], result.message);
    }
    const Probe p = probe(movie);
    EXPECT_EQ(p.videoCodec, "h264");
    EXPECT_EQ(p.audioCodec, "aac");
    // Waiting for the first picture uses up part of the source, so the movie is shorter than 1.5 s
    // by an amount that varies; only wide bounds can be checked.
    EXPECT_GT(p.videoSeconds, 0.2);
    EXPECT_LT(p.videoSeconds, 1.5 + kFrame);
    EXPECT_NEAR(p.videoSeconds, result.seconds, 0.002);
    EXPECT_NEAR(double(vf::test::decodeFrames(movie).frames.size()), p.videoSeconds * 30, 1.0);
}

TEST_F(CameraSessionTest, ASourceThatCannotBeOpenedSaysWhy) {
    struct Case {
        CaptureSource source;
        const char* message;
    };
    // Three different failures: a device that is not there, a format libavformat does not know,
    // and a source that opens but has sound only.
    const Case cases[] = {
        {{"video4linux2", "/dev/no-such-camera", {}, {}}, "The camera is not connected."},
        {{"no-such-format", "x", {}, {}}, "This program cannot read from \"no-such-format\" sources."},
        {{"lavfi", "anullsrc", {}, {}}, "The camera gives no pictures."},
    };
    for (const Case& c : cases) {
        Reports r;
        CameraSession camera(c.source, r.handlers());
        camera.start();
        // Waits up to about 5 seconds. The lock is held for the look alone and released before the
        // sleep, or the handler could not add its message.
        for (int i = 0; i < 500; ++i) {
            {
                std::lock_guard lock(r.mutex);
                if (!r.stops.empty()) break;
            }
            std::this_thread::sleep_for(10ms);
        }
        // Declared after the camera and so released before the camera is destroyed, whose threads
        // may still want the mutex.
        std::lock_guard lock(r.mutex);
        ASSERT_EQ(r.stops.size(), 1u) << c.source.address;
        EXPECT_EQ(r.stops[0], c.message);
        EXPECT_FALSE(camera.isCapturing());
        EXPECT_FALSE(camera.startRecording(dir / "never.mov"));
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// A pipe nobody writes to holds its reader inside the system while it opens: the camera
// screen showed nothing, and closing it (or quitting) waited for that reader for ever.
TEST_F(CameraSessionTest, ASourceThatNeverAnswersIsReportedAndDoesNotHoldUpTheSession) {
    struct Case {
        const char* name;
        std::string format;
        std::string address;  // %s: the pipe
    };
    // The pipe is opened by a demuxer directly in the first two cases and by a filter inside a
    // lavfi graph in the third.
    const Case cases[] = {
        {"mjpeg", "mjpeg", "%s"},
        {"rawvideo", "rawvideo", "%s"},
        {"lavfi movie", "lavfi", "movie=%s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path pipe = dir / (std::string("camera-") + c.format + ".fifo");
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        std::string address = c.address;
        address.replace(address.find("%s"), 2, pipe.string());
        {
            Reports r;
            CameraSession camera({c.format, address, {}, {}}, r.handlers());
            // Has to be set before start(). It replaces the default of 5 seconds to keep the test
            // short.
            camera.setAnswerDeadline(300ms);
            camera.start();
            bool told = false;
            // Allows up to about 30 seconds for a deadline of 300 ms, so a busy machine does not
            // fail the test.
            for (int i = 0; i < 3000 && !told; ++i) {
                {
                    std::lock_guard lock(r.mutex);
                    told = !r.stops.empty();
                }
                if (!told) std::this_thread::sleep_for(10ms);
            }
            ASSERT_TRUE(told) << "no word that the camera does not answer";
            std::lock_guard lock(r.mutex);
            ASSERT_EQ(r.stops.size(), 1u);
            EXPECT_EQ(r.stops[0], "The camera does not answer.");
            EXPECT_FALSE(camera.isCapturing());
            EXPECT_FALSE(camera.startRecording(dir / "never.mov"));
        }  // the session goes while its reader is still blocked: this must return
        // Lets the reader left behind go: it opens, finds the pipe closed and ends.
        const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        // A non-blocking open for writing fails when nobody is reading the pipe, and then there is
        // nothing to close. Otherwise closing at once gives the reader the end of the file.
        if (writer >= 0) ::close(writer);
    }
}

TEST_F(CameraSessionTest, ADiscardedRecordingLeavesNothing) {
    CameraSession camera(flashAndBeep(), reports.handlers());
    camera.start();
    ASSERT_TRUE(waitForPictures(camera));
    ASSERT_TRUE(camera.startRecording(dir / "Discarded.mov"));
    std::this_thread::sleep_for(500ms);
    camera.discardRecording();
    // There is no wait before this, so discardRecording() must have called the handler by the time
    // it returns.
    std::lock_guard lock(reports.mutex);
    ASSERT_EQ(reports.recordings.size(), 1u);
    EXPECT_TRUE(reports.recordings[0].file.empty());
    // Covers the hidden .part file as well as the movie under its final name.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(CameraSessionTest, EndingTheSessionWhileRecordingFinishesTheMovie) {
    const auto movie = dir / "Quit.mov";
    {
        CameraSession camera(flashAndBeep(), reports.handlers());
        camera.start();
        ASSERT_TRUE(waitForPictures(camera));
        ASSERT_TRUE(camera.startRecording(movie));
        std::this_thread::sleep_for(1s);
    }
    // The session's destructor has to finish the movie before it returns; the file is examined
    // straight away, without waiting for a report.
    const Probe p = probe(movie);
    EXPECT_EQ(p.videoCodec, "h264");
    EXPECT_EQ(p.audioCodec, "aac");
    EXPECT_GT(p.videoSeconds, 0.5);
    EXPECT_FALSE(std::filesystem::exists(dir / ".Quit.mov.part"));
}

TEST_F(CameraSessionTest, AFullDiskEndsTheRecordingCleanlyAndTheCameraCarriesOn) {
    // Files of this process may not grow past 64 KB: a write beyond fails as on a full disk.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // The default action of SIGXFSZ ends the process. Ignored, it lets the write past the limit
    // fail with an error the recorder can handle.
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    CameraSession camera(flashAndBeep(), reports.handlers());
    camera.start();
    ASSERT_TRUE(waitForPictures(camera));
    struct rlimit small = old;
    // Only the soft limit is lowered. The hard one stays, so the process may raise the soft limit
    // again afterwards without special rights.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool started = camera.startRecording(dir / "Full.mov");
    auto finished = reports.finished.get_future();
    // Does not wait the 60 seconds when the recording never started. The outcome is kept in a
    // variable because an ASSERT here would leave the test with the limit still in force.
    const bool ended = started && finished.wait_for(60s) == std::future_status::ready;
    // Put back before the checks, so that a failing one does not leave later tests with the small
    // limit.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
    ASSERT_TRUE(started);
    ASSERT_TRUE(ended);
    const RecordingResult result = finished.get();
    EXPECT_FALSE(result.message.empty());
    // Either the movie was finished with what fitted, or nothing is left: never half a file.
    if (!result.file.empty()) {
        EXPECT_EQ(probe(result.file).videoCodec, "h264");
    } else {
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    }
    EXPECT_FALSE(std::filesystem::exists(dir / ".Full.mov.part"));
    // The failed write concerns the recording only: the source is still being read, and new
    // previews must keep coming.
    EXPECT_TRUE(camera.isCapturing());
    EXPECT_TRUE(waitForPictures(camera));
}

}  // namespace
}  // namespace vf::capture
