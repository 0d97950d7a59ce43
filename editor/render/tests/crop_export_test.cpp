/*
 * Crops short clips with applyCropToVideoWithAsset and compares the results with the same crops
 * made by the ffmpeg program. runCrop() starts the export and runs the main loop until the
 * completion has filled a CropOutcome; referenceCrop() makes the reference movie, and moviePsnr()
 * scores one against the other. Both sides are lossy encodes, so the match is judged by a
 * threshold and not by equality. The remaining tests crop a movie onto its own file and make
 * exports fail, where the error must be logged and reported on the main thread and an existing
 * output must keep its bytes.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <filesystem>
#include <fstream>

#include "editor/render/crop_export.h"
#include "media/compose/video_composition.h"
#include "platform/log.h"
#include "testsupport/test_support.h"
#include "testsupport/video_check.h"

namespace vf::editor {
namespace {

namespace fs = std::filesystem;

// The defaults mean that no completion arrived, so failure tests check `called` before `success`.
// A failed crop is expected to carry an error and an empty url; a successful one carries the url
// of the output.
struct CropOutcome {
    bool called = false;
    bool success = false;
    bool onMainThread = false;
    std::optional<media::MediaError> error;
    QUrl url;
};

// Runs the crop export and the main loop until its completion arrives.
CropOutcome runCrop(const fs::path& source, QRectF rect, const fs::path& output,
                    std::shared_ptr<media::ExportSession> exporter = nullptr,
                    std::shared_ptr<media::RenderJob>* used = nullptr) {
    CropOutcome outcome;
    auto asset = media::Asset::assetWithURL(QUrl::fromLocalFile(QString::fromStdString(source.string())));
    // The time range covers the whole movie, so these tests exercise the crop rectangle and never
    // a trim. A null `exporter` is a normal argument here; most of the tests pass none.
    auto session = applyCropToVideoWithAsset(
        asset, rect, media::TimeRange::make(media::Time::zero(), asset->duration()),
        QUrl::fromLocalFile(QString::fromStdString(output.string())), exporter,
        [&](bool success, std::optional<media::MediaError> error, QUrl url) {
            outcome = {true, success, QThread::currentThread() == qApp->thread(), std::move(error), std::move(url)};
        });
    // Hands the returned job to a test that wants to look at its state once the export is over.
    if (used) *used = session;
    // The completion comes in through this thread's event loop, so the wait has to keep processing
    // events; one minute bounds an export that never reports.
    QElapsedTimer timer;
    timer.start();
    while (!outcome.called && timer.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return outcome;
}

// The reference: the ffmpeg program cropping the upright picture with the HighestQuality
// encoder settings.
fs::path referenceCrop(const fs::path& source, const std::string& filter, const fs::path& out, bool autorotate = true) {
    // ffmpeg normally turns the picture by its display matrix before the filters run, so the crop
    // offsets count in upright pixels, as `rect` does. With `autorotate` off the filter has to
    // undo the matrix itself, as the mirrored case does with hflip. The option belongs to the
    // input and therefore has to come before -i.
    std::vector<std::string> cmd = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"};
    if (!autorotate) cmd.push_back("-noautorotate");
    cmd.insert(cmd.end(), {"-i", source.string(), "-vf", filter, "-an", "-c:v", "libx264", "-preset", "veryfast",
                           "-crf", "18", "-pix_fmt", "yuv420p", out.string()});
    const auto r = test::runCommand(cmd);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return out;
}

struct OrientationCase {
    const char* name;
    double a, b, c, d, tx, ty;  // display matrix of a 320x240 stored picture
    // The expected result of getVideoOrientationFromAsset. The quarter turn and the mirrored case
    // both expect 0, so the code alone does not tell which matrix a movie has.
    uint8_t code;
    QRectF rect;                // in upright pixels
    // ffmpeg's crop takes width:height:x:y, while `rect` is written x, y, width, height; the two
    // must describe the same area.
    const char* referenceFilter;
    bool autorotate;
};

TEST(CropExport, CropsTheUprightPictureForEveryOrientation) {
    // In the portrait case a stored point (x, y) is shown at (240 - y, x), which makes 320x240
    // into 240x320. The upright rectangle from (16, 40) to (176, 240) therefore comes from stored
    // columns 40 to 240 and stored rows 64 to 224.
    const OrientationCase cases[] = {
        {"upright", 1, 0, 0, 1, 0, 0, 3, {40, 30, 160, 120}, "crop=160:120:40:30", true},
        {"portrait phone (quarter turn)", 0, 1, -1, 0, 240, 0, 0, {16, 40, 160, 200}, "crop=160:200:16:40", true},
        {"quarter turn the other way", 0, -1, 1, 0, 0, 320, 1, {16, 40, 160, 200}, "crop=160:200:16:40", true},
        {"half turn", -1, 0, 0, -1, 320, 240, 2, {100, 20, 200, 140}, "crop=200:140:100:20", true},
        {"mirrored", -1, 0, 0, 1, 320, 0, 0, {100, 20, 200, 140}, "hflip,crop=200:140:100:20", false},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path source = dir / "source.mov";
        test::ClipOptions clip;
        clip.seconds = 1.0;
        clip.audio = false;
        ASSERT_FALSE(test::makeClip(source, clip).empty());
        ASSERT_TRUE(test::setFirstTrackMatrix(source, c.a, c.b, c.c, c.d, c.tx, c.ty));
        auto asset = media::Asset::assetWithURL(QUrl::fromLocalFile(QString::fromStdString(source.string())));
        EXPECT_EQ(getVideoOrientationFromAsset(*asset), c.code);

        const fs::path output = dir / "croppedvideo1.mp4";
        const CropOutcome outcome = runCrop(source, c.rect, output);
        // A whole-pixel crop: the export may cut and turn the decoded picture directly.
        const auto composition =
            cropVideoComposition(*asset, c.rect, media::TimeRange::make(media::Time::zero(), asset->duration()));
        ASSERT_NE(composition, nullptr);
        const auto plan = composition->wholePixelPlan(media::Time::zero());
        ASSERT_TRUE(plan.has_value());
        // The plan's rectangle is in stored pixels, so the bounds stay 320x240 even where the
        // upright picture is 240x320. A plan that forgot the turn could reach outside them.
        EXPECT_TRUE(QRect(0, 0, 320, 240).contains(plan->sourceRect)) << plan->sourceRect.x() << "," << plan->sourceRect.y();
        ASSERT_TRUE(outcome.called);
        ASSERT_TRUE(outcome.success) << (outcome.error ? outcome.error->localizedDescription : "");
        EXPECT_TRUE(outcome.onMainThread);
        EXPECT_EQ(outcome.url.toLocalFile().toStdString(), output.string());
        const auto decoded = test::decodeFrames(output);
        EXPECT_EQ(decoded.width, int(c.rect.width()));
        EXPECT_EQ(decoded.height, int(c.rect.height()));
        EXPECT_EQ(decoded.frames.size(), 30u);
        // The pixels are already upright in the output, so a matrix left on the track would make
        // players turn them a second time.
        EXPECT_EQ(test::displayRotation(output), 0);
        const fs::path reference = referenceCrop(source, c.referenceFilter, dir / "reference.mov", c.autorotate);
        EXPECT_GT(test::moviePsnr(output, reference), 35.0);
        // The next case uses the same file names, so nothing of this one may remain to be taken
        // for its result.
        fs::remove(source);
        fs::remove(output);
        fs::remove(reference);
    }
}

TEST(CropExport, CropsAMovieOntoItsOwnFile) {
    test::TempDir dir;
    // Kept apart because the crop overwrites `same`, and the reference at the end has to be made
    // from the uncropped picture.
    const fs::path original = dir / "original.mov";
    test::ClipOptions clip;
    clip.seconds = 1.0;
    ASSERT_FALSE(test::makeClip(original, clip).empty());
    const fs::path same = dir / "croppedvideo1.mp4";
    fs::copy_file(original, same);

    // The one test that passes its own export session, made for the same file that is both source
    // and output.
    auto given = media::ExportSession::create(
        media::Asset::assetWithURL(QUrl::fromLocalFile(QString::fromStdString(same.string()))),
        media::ExportPreset::HighestQuality);
    std::shared_ptr<media::RenderJob> used;
    const CropOutcome outcome = runCrop(same, {0, 0, 160, 120}, same, given, &used);
    ASSERT_TRUE(outcome.success) << (outcome.error ? outcome.error->localizedDescription : "");
    ASSERT_TRUE(used);
    // By the time the completion has run, the job must already count as finished, so a caller may
    // rely on its state from there on.
    EXPECT_TRUE(used->isFinished());
    const auto decoded = test::decodeFrames(same);
    EXPECT_EQ(decoded.width, 160);
    EXPECT_EQ(decoded.height, 120);
    EXPECT_EQ(decoded.frames.size(), 30u);
    EXPECT_GT(test::moviePsnr(same, referenceCrop(original, "crop=160:120:0:0", dir / "reference.mov")), 35.0);
    // Three names may remain in the folder. A temporary file that the export wrote beside the
    // output and did not move or delete would be found here.
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        EXPECT_TRUE(entry.path().filename() == "original.mov" || entry.path().filename() == "croppedvideo1.mp4" ||
                    entry.path().filename() == "reference.mov")
            << "left behind: " << entry.path();
    }
}

TEST(CropExport, FailureIsLoggedAndReportedWithoutAnOutput) {
    test::TempDir dir;
    const fs::path source = dir / "source.mov";
    test::ClipOptions clip;
    clip.seconds = 0.5;
    ASSERT_FALSE(test::makeClip(source, clip).empty());
    // Has to exist before the export starts, since it can hold just the messages logged during its
    // lifetime.
    platform::LogCapture log;
    // The source is fine and the folder of the output does not exist, so the failure comes from
    // the writing side.
    const CropOutcome outcome = runCrop(source, {0, 0, 100, 100}, dir / "no-such-folder" / "croppedvideo1.mp4");
    ASSERT_TRUE(outcome.called);
    EXPECT_FALSE(outcome.success);
    ASSERT_TRUE(outcome.error.has_value());
    EXPECT_TRUE(outcome.url.isEmpty());
    EXPECT_TRUE(outcome.onMainThread);
    EXPECT_TRUE(log.contains(QStringLiteral("crop Export failed: ") +
                             QString::fromStdString(outcome.error->localizedDescription)));

    // A file that is no movie at all fails the same way instead of crashing.
    const fs::path junk = dir / "junk.mov";
    { std::ofstream(junk) << "not a movie"; }
    // runCrop() asks the asset for its duration before the crop starts, so even a file that can't
    // be read must give an asset that answers.
    const CropOutcome none = runCrop(junk, {0, 0, 100, 100}, dir / "out.mov");
    ASSERT_TRUE(none.called);
    EXPECT_FALSE(none.success);
    EXPECT_FALSE(fs::exists(dir / "out.mov"));
}

TEST(CropExport, FailedCropLeavesTheMovieItWouldReplaceByteForByte) {
    test::TempDir dir;
    // A source that opens (its index is at the front and whole) but ends halfway through.
    const fs::path whole = dir / "whole.mov";
    test::ClipOptions clip;
    clip.seconds = 2.0;
    // Without this the index would sit behind the media data, and cutting the file in half would
    // remove it. The source would then fail to open, and the failure in the middle of an export
    // would go untested.
    clip.extraOutputArgs = {"-movflags", "+faststart"};
    ASSERT_FALSE(test::makeClip(whole, clip).empty());
    const fs::path truncated = dir / "truncated.mov";
    fs::copy_file(whole, truncated);
    fs::resize_file(truncated, fs::file_size(whole) / 2);
    // The current movie the crop would replace.
    const fs::path current = dir / "croppedvideo1.mp4";
    fs::copy_file(whole, current);
    const auto bytes = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    const std::string before = bytes(current);

    platform::LogCapture log;
    const CropOutcome outcome = runCrop(truncated, {0, 0, 160, 120}, current);
    ASSERT_TRUE(outcome.called);
    EXPECT_FALSE(outcome.success);
    EXPECT_TRUE(outcome.onMainThread);
    ASSERT_TRUE(outcome.error.has_value());
    EXPECT_TRUE(log.contains(QStringLiteral("crop Export failed: ") +
                             QString::fromStdString(outcome.error->localizedDescription)));
    // Compared inside EXPECT_TRUE so that a mismatch prints this short message and not the bytes
    // of two movies.
    EXPECT_TRUE(bytes(current) == before) << "the movie the crop would replace was changed";
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        EXPECT_NE(entry.path().extension(), ".part") << "left behind: " << entry.path();
    }
}

}  // namespace
}  // namespace vf::editor
