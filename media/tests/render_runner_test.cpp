/*
 * Runs render jobs through RenderRunner and checks what callers rely on: one report per job on the
 * main thread, jobs in order, and an existing output that is replaced on success but untouched on
 * failure or cancel. A clip made once for the suite feeds the recipes, and `Observed` records the
 * callbacks while the test turns the event loop. The tests share one directory, so each uses
 * output names of its own, and a ".part" file left by one would also be counted by later ones.
 */
#include "media/render_runner.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>

#include "testsupport/render_latch.h"
#include "testsupport/test_support.h"
#include "testsupport/video_check.h"

namespace vf::media {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so comparing with known content also
// catches a missing file.
std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Collects a job's callbacks, checking they arrive on the main thread, and runs the event
// loop until the completion has come.
struct Observed {
    int completions = 0;
    bool offMainThread = false;
    RenderOutcome outcome;
    std::vector<float> progress;

    // The callbacks hold `this`, so the object must not move or go away before the job's last
    // call.
    RenderCompletion completion() {
        return [this](const RenderOutcome& o) {
            ++completions;
            // Or-ing keeps one call from a wrong thread on record even when later calls come on
            // the right one.
            offMainThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
            outcome = o;
        };
    }
    RenderProgress progressCallback() {
        return [this](float f) {
            offMainThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
            progress.push_back(f);
        };
    }
    // The callbacks are expected on this very thread, so it must keep processing events instead of
    // blocking. After 60 seconds it returns without an error, which is why tests check
    // `completions` or the outcome afterwards.
    void waitForCompletion() {
        QElapsedTimer timer;
        timer.start();
        while (completions == 0 && timer.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Anything posted after the completion would show up here as a second call.
        QCoreApplication::processEvents();
    }
};

class RenderRunnerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new vf::test::TempDir;
        vf::test::ClipOptions o;
        o.seconds = 2;
        vf::test::makeClip(*dir_ / "clip.mp4", o);
    }
    static void TearDownTestSuite() { delete dir_; }
    static fs::path path(const std::string& name) { return *dir_ / name; }
    // A movie export at the highest quality, which tests adjust for other kinds of output. The
    // asset is opened here, before the job is queued.
    static RenderRecipe recipe(const fs::path& source, const fs::path& output) {
        RenderRecipe r;
        r.asset = Asset::open(source.string());
        r.preset = ExportPreset::HighestQuality;
        r.fileType = FileType::QuickTimeMovie;
        r.outputPath = output.string();
        return r;
    }
    static size_t leftovers() {
        size_t n = 0;
        // The comparison adds 1 for each match and 0 otherwise; subdirectories are not searched.
        for (const auto& e : fs::directory_iterator(dir_->path())) n += e.path().extension() == ".part";
        return n;
    }
    static vf::test::TempDir* dir_;
};
vf::test::TempDir* RenderRunnerTest::dir_ = nullptr;

TEST_F(RenderRunnerTest, SuccessReplacesTheOutputAndReportsOnceOnTheMainThread) {
    // This text is no movie, so decoding the file below can succeed only if the render replaced
    // it.
    std::ofstream(path("out.mov")) << "an older movie";
    RenderRunner runner;
    Observed seen;
    runner.run(recipe(path("clip.mp4"), path("out.mov")), seen.completion(), seen.progressCallback());
    seen.waitForCompletion();

    EXPECT_EQ(seen.completions, 1);
    EXPECT_FALSE(seen.offMainThread);
    ASSERT_TRUE(seen.outcome.succeeded()) << seen.outcome.message();
    EXPECT_EQ(seen.outcome.outputPath, path("out.mov").string());
    for (float f : seen.progress) EXPECT_TRUE(f >= 0.0f && f <= 1.0f);
    const auto decoded = vf::test::decodeFrames(path("out.mov"));
    EXPECT_EQ(decoded.width, 320);
    // The two-second clip has 30 pictures a second; one more or less is allowed at the end.
    EXPECT_NEAR(double(decoded.frames.size()), 60.0, 1.0);
    EXPECT_EQ(leftovers(), 0u);
}

TEST_F(RenderRunnerTest, RenderOntoItsOwnSourceWorks) {
    fs::copy_file(path("clip.mp4"), path("self.mov"), fs::copy_options::overwrite_existing);
    RenderRunner runner;
    // The second round reads what the first one wrote, so a result damaged by overwriting its own
    // source would show up here.
    for (int round = 0; round < 2; ++round) {
        const RenderOutcome outcome = runner.run(recipe(path("self.mov"), path("self.mov")), {})->wait();
        ASSERT_TRUE(outcome.succeeded()) << outcome.message();
        EXPECT_NEAR(double(vf::test::decodeFrames(path("self.mov")).frames.size()), 60.0, 1.0);
    }
}

TEST_F(RenderRunnerTest, FailureLeavesTheExistingOutputByteForByte) {
    // A source cut off halfway, as a copy interrupted by a full disk leaves it.
    const std::string whole = readAll(path("clip.mp4"));
    std::ofstream(path("half.mp4"), std::ios::binary).write(whole.data(), std::streamsize(whole.size() / 2));
    fs::copy_file(path("clip.mp4"), path("current.mov"), fs::copy_options::overwrite_existing);
    const std::string before = readAll(path("current.mov"));

    RenderRunner runner;
    Observed seen;
    // The failure is expected in the job's outcome, not from opening the broken source, which
    // happens while the recipe is built.
    runner.run(recipe(path("half.mp4"), path("current.mov")), seen.completion());
    seen.waitForCompletion();

    EXPECT_EQ(seen.completions, 1);
    EXPECT_EQ(seen.outcome.status, ExportStatus::Failed);
    EXPECT_FALSE(seen.outcome.message().empty());
    EXPECT_EQ(readAll(path("current.mov")), before);
    EXPECT_EQ(leftovers(), 0u);
}

TEST_F(RenderRunnerTest, JobsRunOneAtATimeInOrder) {
    RenderRunner runner;
    std::mutex mutex;
    std::vector<std::string> events;
    // Each job copies its name, because the parameter is gone by the time it runs, but refers to
    // `events` and `mutex`, which must outlive both jobs.
    auto step = [&](std::string name) {
        return [&, name](RenderContext&) {
            {
                // The lock is given up before the sleep. Held throughout, it would keep two
                // overlapping jobs from recording their events in between and so hide the overlap.
                std::lock_guard lock(mutex);
                events.push_back(name + " start");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            std::lock_guard lock(mutex);
            events.push_back(name + " end");
            return RenderOutcome::completed(name);
        };
    };
    auto a = runner.run(step("a"), {});
    auto b = runner.run(step("b"), {});
    // Only `b` is waited for: if jobs run in order, `a` must have finished by then.
    EXPECT_EQ(b->wait().outputPath, "b");
    EXPECT_TRUE(a->isFinished());
    EXPECT_EQ(events, (std::vector<std::string>{"a start", "a end", "b start", "b end"}));
}

TEST_F(RenderRunnerTest, CancelAllEndsRunningAndWaitingJobsAndKeepsTheOutput) {
    std::ofstream(path("kept.mov")) << "the user's movie";
    RenderRunner runner;
    Observed first, second;
    // A slow step that waits for the cancel, then a real export queued behind it.
    runner.run(
        [](RenderContext& context) {
            while (!context.isCancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return RenderOutcome::cancelled();
        },
        first.completion());
    runner.run(recipe(path("clip.mp4"), path("kept.mov")), second.completion());
    // The first job cannot end before this call, so the export behind it is still waiting when the
    // cancel comes.
    runner.cancelAll();
    first.waitForCompletion();
    second.waitForCompletion();

    EXPECT_EQ(first.outcome.status, ExportStatus::Cancelled);
    EXPECT_EQ(second.outcome.status, ExportStatus::Cancelled);
    EXPECT_EQ(first.completions + second.completions, 2);
    EXPECT_EQ(readAll(path("kept.mov")), "the user's movie");
    EXPECT_EQ(leftovers(), 0u);
}

// A render held at a latch waits at each stop, whatever the machine's speed, until it is let
// go on; a cancel ends it where it waits, and the file it would replace stays as it was.
TEST_F(RenderRunnerTest, ARenderHeldAtALatchWaitsAtEachStopAndACancelEndsItThere) {
    std::ofstream(path("held.mov")) << "the user's movie";
    auto waitFor = [](const std::function<bool()>& done) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Asked once more after the loop, so the result is false only if the condition still does
        // not hold when time has run out.
        return done();
    };
    // The checks below want the first stop in [0.25, 0.5) and the second at 0.5 or later, so a
    // stop may lie somewhat past its mark.
    vf::test::RenderLatch latch(0.25f);
    RenderRunner runner;
    Observed seen;
    auto job = runner.run(recipe(path("clip.mp4"), path("held.mov")), seen.completion());
    std::vector<float> stops;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(waitFor([&] { return latch.isHolding(); }));
        stops.push_back(latch.heldAt());
        EXPECT_FALSE(job->isFinished());
        latch.openOnce();
        // Without waiting for the render to leave this stop, the next round could find it still
        // holding and record the same stop twice.
        ASSERT_TRUE(waitFor([&] { return !latch.isHolding(); }));
    }
    ASSERT_TRUE(waitFor([&] { return latch.isHolding(); }));
    // The latch is not opened this time, so the completion can come only if the cancel reaches a
    // render that is being held.
    job->cancel();
    seen.waitForCompletion();
    EXPECT_EQ(seen.outcome.status, ExportStatus::Cancelled);
    EXPECT_EQ(seen.completions, 1);
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_GE(stops[0], 0.25f);
    EXPECT_LT(stops[0], 0.5f);
    EXPECT_GE(stops[1], 0.5f);
    EXPECT_EQ(readAll(path("held.mov")), "the user's movie");
    EXPECT_EQ(leftovers(), 0u);
}

TEST_F(RenderRunnerTest, StepsOfOneRenderShareItsProgressAndOutcome) {
    RenderRunner runner;
    Observed seen;
    const fs::path sound = path("step-sound.m4a");
    const fs::path movie = path("step-movie.mov");
    // The step refers to the local paths, which therefore have to live until the completion has
    // come.
    runner.run(
        [&](RenderContext& context) {
            RenderRecipe extract = recipe(path("clip.mp4"), sound);
            extract.preset = ExportPreset::AppleM4A;
            extract.fileType = FileType::AppleM4A;
            RenderOutcome first = context.exportStep(extract, 0.0f, 0.5f);
            // A failed or cancelled first step becomes the outcome of the whole job, and the
            // second is not started.
            if (!first.succeeded()) return first;
            return context.exportStep(recipe(path("clip.mp4"), movie), 0.5f, 1.0f);
        },
        seen.completion(), seen.progressCallback());
    seen.waitForCompletion();
    ASSERT_TRUE(seen.outcome.succeeded()) << seen.outcome.message();
    EXPECT_EQ(seen.outcome.outputPath, movie.string());
    EXPECT_TRUE(fs::exists(sound));
    // The steps were given 0 to 0.5 and 0.5 to 1. If the second reported from 0 again, the values
    // would fall and this would fail; equal neighbours are allowed.
    EXPECT_TRUE(std::is_sorted(seen.progress.begin(), seen.progress.end()));
}

}  // namespace
}  // namespace vf::media
