// The editor's Music tool driven headless: the picker lists the songs that ship with the app,
// a picked one replaces the movie's sound, a cancelled pick changes nothing, and a song
// picked with no movie to put it under says so and renders nothing.
#include "editor/edit_video_controller.h"
#include "media/render_runner.h"
#include "platform/alert_controller.h"
#include "platform/app_folders.h"
#include "platform/bundle.h"
#include "platform/button.h"
#include "platform/music/media_picker_controller.h"
#include "platform/progress_indicator.h"
#include "platform/storyboard.h"
#include "platform/tests/ui_helpers.h"
#include "platform/view_tags.h"
#include "platform/window.h"
#include "testsupport/qt_printers.h"
#include "testsupport/screen_taps.h"
#include "testsupport/test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace vf::editor {
namespace {

namespace fs = std::filesystem;
using platform::test::waitUntil;

// Presents an editor on a clip, opens the song picker through the tool with tag 3, then picks or
// cancels and checks the editor's urls, the screen that follows and FinalVideo.mov in the
// documents folder. That file has a fixed name, so it is removed before each test, and its absence
// afterwards shows that nothing was rendered. Encoded sound cannot be compared byte for byte, so
// files are decoded to samples and correlated.
constexpr int kRate = 8000;  // sounds are compared mono at this rate

QUrl fileUrl(const fs::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); }

// Registered under "RateShareController": records what the editor hands over.
class ResultStandIn : public platform::ViewController {
    Q_OBJECT
    Q_PROPERTY(QUrl sharevideoURL MEMBER sharevideoURL)
public:
    // Backed by a declared Qt property, so setting "sharevideoURL" by name fills this member and
    // the test can read it directly.
    QUrl sharevideoURL;
};

// The first `seconds` of the first sound of `file`, mono at kRate.
std::vector<float> decodeSound(const fs::path& file, double seconds) {
    // The scratch file lies beside the input, so that folder must be writable, also when the input
    // is a song in the bundle.
    const fs::path raw = fs::path(file.string() + ".raw");
    // One channel at one rate for each input means that sample i is the same moment in all of
    // them; three seconds give about 24000 samples.
    const auto r = test::runCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", file.string(), "-map",
                                     "0:a:0", "-t", std::to_string(seconds), "-ac", "1", "-ar", std::to_string(kRate),
                                     "-f", "s16le", raw.string()});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::ifstream in(raw, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        int16_t v;
        // Copied because a byte buffer promises no alignment for int16_t. The samples are little
        // endian, so the host is taken to be so as well.
        std::memcpy(&v, bytes.data() + 2 * i, 2);
        // Maps -32768 to -1 and 32767 to just below 1.
        samples[i] = v / 32768.0f;
    }
    fs::remove(raw);
    return samples;
}

// The best normalised correlation of `b` against `a` within ±50 ms (1 = the same sound).
double similarity(const std::vector<float>& a, const std::vector<float>& b) {
    const size_t n = std::min(a.size(), b.size());
    double best = 0;
    // kRate / 20 is 400 samples, so 801 shifts are tried. Encoding can delay a sound slightly, and
    // at shift 0 alone the same sound could then score low.
    for (int lag = -kRate / 20; lag <= kRate / 20; lag += 1) {
        double ab = 0, aa = 0, bb = 0;
        for (size_t i = 0; i < n; ++i) {
            // Signed, because a negative lag takes the index below zero. Pairs that fall outside
            // either sound are left out.
            const long j = long(i) + lag;
            if (j < 0 || j >= long(n)) continue;
            ab += double(a[i]) * b[size_t(j)];
            aa += double(a[i]) * a[i];
            bb += double(b[size_t(j)]) * b[size_t(j)];
        }
        // The energies cover the same pairs as ab, so the score cannot pass 1 and loudness cancels
        // out: a copy at half volume still scores 1. Silence or an empty input is skipped, which
        // avoids a division by zero and leaves the result at 0.
        if (aa > 0 && bb > 0) best = std::max(best, ab / std::sqrt(aa * bb));
    }
    return best;
}

double probeDuration(const fs::path& file, const std::string& streams) {
    const auto r = test::runCommand({"ffprobe", "-v", "error", "-select_streams", streams, "-show_entries",
                                     "stream=duration", "-of", "default=nw=1:nk=1", file.string()});
    // atof turns empty output into 0, so a missing stream fails the check against three seconds.
    return std::atof(r.output.c_str());
}

class MusicToolTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        clips = new test::TempDir;
        test::ClipOptions o;
        o.seconds = 3;
        o.width = 160;
        o.height = 120;
        movie = test::makeClip(*clips / "movie.mp4", o);
        ASSERT_FALSE(movie.empty());
    }
    static void TearDownTestSuite() { delete clips; }

    void SetUp() override {
        board.registerViewController("RateShareController", [] { return new ResultStandIn; });
        root = new platform::ViewController;
        window.setRootViewController(root);
        window.show();
        // The documents folder outlasts a test: a file left by an earlier one would look like a
        // render made by this one.
        QFile::remove(platform::documentsPath("FinalVideo.mov"));
    }

    EditVideoController* open(const fs::path& file) {
        auto* editor = new EditVideoController;
        editor->setStoryboard(&board);
        editor->setProperty("editurl", fileUrl(file));
        root->presentViewController(editor, true);
        EXPECT_TRUE(waitUntil([&] { return editor->mainbuttontag == 10; }));
        return editor;
    }

    // Taps Music and returns the picker it presents.
    platform::MediaPickerController* openPicker(EditVideoController* e) {
        auto* music = qobject_cast<platform::Button*>(platform::viewWithTag(e->editscrollview->contentView(), 3));
        if (!music) return nullptr;
        vf::test::tap(music);
        // Null when nothing, or some other screen, is presented right after the tap, so callers
        // check the result before using it.
        return qobject_cast<platform::MediaPickerController*>(e->presentedViewController());
    }

    bool renderEnds(EditVideoController* e) {
        // The indicator can go before the shared runner has finished, so the runner must be idle
        // too before files are read or the next test starts. If the first wait times out, the
        // second is skipped.
        return waitUntil([&] { return !e->isProgressIndicatorShown(); }, 90000) &&
               media::RenderRunner::shared().waitUntilIdle(std::chrono::seconds(10));
    }

    static test::TempDir* clips;
    static fs::path movie;
    platform::Storyboard board;
    platform::Window window;
    platform::ViewController* root = nullptr;
};
test::TempDir* MusicToolTest::clips = nullptr;
fs::path MusicToolTest::movie;

TEST_F(MusicToolTest, BundledSongsAreListedAndAPickedOneBecomesTheMoviesSound) {
    auto* e = open(movie);
    auto* picker = openPicker(e);
    ASSERT_NE(picker, nullptr);

    // The picker reads the library in the background; the app's own songs are there on a
    // fresh install.
    const QString bundled = QDir(platform::Bundle::main().root()).filePath(QStringLiteral("Music"));
    // Worked out anew on each call, because the list fills in the background and a search changes
    // it. The path test leaves out songs from elsewhere; the numbers are rows of the visible list
    // and hold until it next changes.
    auto bundledRows = [&] {
        std::vector<int> rows;
        const auto items = picker->visibleItems();
        for (int i = 0; i < int(items.size()); ++i)
            if (items[size_t(i)].filePath.startsWith(bundled)) rows.push_back(i);
        return rows;
    };
    ASSERT_TRUE(waitUntil([&] { return bundledRows().size() >= 3; }, 30000));
    QStringList titles;
    for (int row : bundledRows()) titles << picker->visibleItems()[size_t(row)].title;
    for (const char* title : {"Night Drive", "Paper Boats", "Sunny Steps"}) EXPECT_TRUE(titles.contains(title)) << title;

    // A search by artist narrows the list to that artist's songs.
    picker->setSearchText(QStringLiteral("Waltz Trio"));
    ASSERT_EQ(picker->visibleItems().size(), 1u);
    // A copy, since the picker is gone after the pick while the song's url and path are still
    // needed.
    const platform::MediaItem song = picker->visibleItems().front();
    EXPECT_EQ(song.title, "Paper Boats");
    ASSERT_TRUE(picker->pickRow(0));
    // renderEnds is already true while nothing has started, so the indicator has to be seen first;
    // otherwise the checks could run before the render.
    ASSERT_TRUE(waitUntil([&] { return e->isProgressIndicatorShown(); }));
    ASSERT_TRUE(renderEnds(e));
    EXPECT_EQ(e->presentedViewController(), nullptr) << "no alert";

    const fs::path merged = platform::documentsPath("FinalVideo.mov").toStdString();
    EXPECT_EQ(e->selectmusicurl, song.assetURL);
    EXPECT_EQ(e->myurl, fileUrl(merged));
    EXPECT_EQ(e->demoUrl, fileUrl(merged));
    // The song, cut at the movie's three seconds, in place of the movie's own tone.
    EXPECT_NEAR(probeDuration(merged, "a"), 3.0, 0.1);
    EXPECT_NEAR(probeDuration(merged, "v"), 3.0, 0.1);
    // All three sounds are cut to the movie's length, counted from their own starts, so the song's
    // opening should line up with the merged track.
    const auto sound = decodeSound(merged, 3.0);
    const auto songStart = decodeSound(song.filePath.toStdString(), 3.0);
    const auto ownTone = decodeSound(movie, 3.0);
    // The two limits together also rule out a mix: two unrelated sounds of equal strength score
    // about 0.7 each against their sum, which fails both checks.
    EXPECT_GT(similarity(songStart, sound), 0.9);
    EXPECT_LT(similarity(ownTone, sound), 0.3);
}

TEST_F(MusicToolTest, CancelledPickKeepsTheMovieAndDoneHandsItOnUnrendered) {
    auto* e = open(movie);
    const QUrl before = e->myurl;
    auto* picker = openPicker(e);
    ASSERT_NE(picker, nullptr);
    picker->cancel();
    ASSERT_TRUE(waitUntil([&] { return e->presentedViewController() == nullptr; }));
    EXPECT_EQ(e->myurl, before);
    EXPECT_FALSE(e->isProgressIndicatorShown());

    vf::test::tap(e->doneButton);
    ASSERT_TRUE(waitUntil([&] { return e->presentedViewController() != nullptr; }));
    auto* result = qobject_cast<ResultStandIn*>(e->presentedViewController());
    ASSERT_NE(result, nullptr);
    // The source movie's url is handed on unchanged, with no render in between.
    EXPECT_EQ(result->sharevideoURL, before);
    EXPECT_FALSE(e->isProgressIndicatorShown());
    EXPECT_FALSE(QFile::exists(platform::documentsPath("FinalVideo.mov")));
}

TEST_F(MusicToolTest, SongPickedWithNoMovieToPutItUnderSaysSoAndRendersNothing) {
    struct Case {
        const char* name;
        std::function<fs::path(const fs::path& dir)> current;  // the editor's movie
        // If set, the file is deleted once the editor is open, so it is missing only when the song
        // is picked.
        bool removeAfterOpening;
    };
    const std::vector<Case> cases = {
        {"a movie without a picture",
         [](const fs::path& dir) {
             const fs::path sound = dir / "sound.m4a";
             test::runCommand({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=duration=1", sound.string()});
             return sound;
         },
         false},
        {"a movie whose file has gone",
         [](const fs::path& dir) {
             const fs::path copy = dir / "gone.mp4";
             // A copy, because this case deletes its file and the suite's movie is shared.
             fs::copy_file(movie, copy);
             return copy;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One folder per case, kept until the end of the loop body, after the editor has been
        // dismissed.
        test::TempDir dir;
        const fs::path current = c.current(dir.path());
        auto* e = open(current);
        if (c.removeAfterOpening) fs::remove(current);
        auto* picker = openPicker(e);
        ASSERT_NE(picker, nullptr);
        // The list is filled by hand, so there is no wait for the library; the suite's clip has a
        // tone and serves as the song.
        picker->setItems({platform::readMediaItem(QString::fromStdString(movie.string()))});
        ASSERT_TRUE(picker->pickRow(0));

        // The picker may still be the presented screen at first, so the wait is for an alert and
        // not for just any screen.
        ASSERT_TRUE(waitUntil([&] {
            return qobject_cast<platform::AlertController*>(e->presentedViewController()) != nullptr;
        }));
        auto* alert = qobject_cast<platform::AlertController*>(e->presentedViewController());
        EXPECT_EQ(alert->title(), "Error");
        EXPECT_EQ(alert->message(), "Please Load a Video Asset First");
        ASSERT_EQ(alert->actions().size(), 1);
        EXPECT_EQ(alert->actions().front().title, "OK");
        EXPECT_FALSE(e->isProgressIndicatorShown());
        // The editor keeps its url even when the file behind it has gone.
        EXPECT_EQ(e->myurl, fileUrl(current));
        EXPECT_FALSE(QFile::exists(platform::documentsPath("FinalVideo.mov")));

        vf::test::tap(alert->buttonForAction(0));
        EXPECT_TRUE(waitUntil([&] { return e->presentedViewController() == nullptr; }));
        e->dismissViewControllerAnimated(false);
        // The next case presents from the same root, so this editor has to be gone first.
        ASSERT_TRUE(waitUntil([&] { return root->presentedViewController() == nullptr; }));
    }
}

}  // namespace
}  // namespace vf::editor

#include "music_tool_test.moc"
