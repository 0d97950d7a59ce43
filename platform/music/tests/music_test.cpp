/*
 * Tests the music library and the picker on real files, which the ffmpeg program makes in a
 * temporary folder before each test. The first test follows a background scan and then a second
 * scan after one file has changed. The second gives readMediaItem playlists and file lists under
 * song names and watches a local server for connections. The third drives the picker from code,
 * with a recording delegate in place of a screen. The expected positions all rest on the library's
 * sort order.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <fstream>

#include "platform/music/media_picker_controller.h"
#include "platform/music/music_library.h"
#include "testsupport/test_support.h"
#include "testsupport/untrusted_input.h"

namespace vf::platform {
namespace {

namespace fs = std::filesystem;

// A short tagged song; with `cover`, a picture attached as its artwork.
void makeSong(const fs::path& out, const std::string& title, const std::string& artist, bool cover) {
    std::vector<std::string> cmd = {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=500:duration=1.5"};
    // The cover is a second input, a single blue frame. Both inputs are mapped, since ffmpeg would
    // otherwise choose the streams itself, and the disposition marks the picture as artwork, which
    // is what readMediaItem looks for.
    if (cover) cmd.insert(cmd.end(), {"-f", "lavfi", "-i", "color=c=blue:s=32x32:d=0.04", "-frames:v", "1", "-map", "0",
                                      "-map", "1", "-c:v", "png", "-disposition:v", "attached_pic"});
    cmd.insert(cmd.end(), {"-c:a", "aac", "-b:a", "48k", "-metadata", "title=" + title, "-metadata", "artist=" + artist,
                           "-metadata", "album=Tests", out.string()});
    const auto r = test::runCommand(cmd);
    ASSERT_EQ(r.exitCode, 0) << r.output;
}

class MusicTest : public ::testing::Test {
protected:
    // Three files have a song suffix and one has not. The song in "sub" is found only by a
    // recursive search, and it sorts first although it lies deepest.
    void SetUp() override {
        makeSong(dir / "b.m4a", "Blue Morning", "Ada", true);
        fs::create_directories(dir / "sub");
        makeSong(dir / "sub" / "a.m4a", "Autumn", "Zed", false);
        // Plain text under a song suffix: it passes the suffix filter but holds nothing to decode.
        std::ofstream(dir / "damaged.mp3") << "no sound in here";
        std::ofstream(dir / "notes.txt") << "not a song";
    }
    test::TempDir dir;
};

TEST_F(MusicTest, LibraryReadsTagsArtworkAndMarksSongsThatCannotPlay) {
    const QStringList folders = {QString::fromStdString(dir.path().string())};
    std::vector<MediaItem> items;
    bool delivered = false;
    MusicLibrary::scanInBackground(folders, [&](std::vector<MediaItem> found) {
        items = std::move(found);
        delivered = true;
    });
    // The result is posted to this thread's event loop, so events have to be processed here for it
    // to arrive. After 30 seconds the wait ends and the size check below fails.
    QElapsedTimer t;
    t.start();
    while (!delivered && t.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(items.size(), 3u);  // the text file is no song
    EXPECT_EQ(items[0].title, "Autumn");
    EXPECT_EQ(items[0].artist, "Zed");
    EXPECT_TRUE(items[0].artwork.isNull());
    EXPECT_EQ(items[1].title, "Blue Morning");
    EXPECT_EQ(items[1].albumTitle, "Tests");
    // The tolerance leaves room for the padding that an encoder adds.
    EXPECT_NEAR(items[1].playbackDuration, 1.5, 0.1);
    EXPECT_EQ(items[1].artwork.size(), QSize(32, 32));
    EXPECT_FALSE(items[1].assetURL.isEmpty());
    EXPECT_EQ(items[2].title, "damaged");  // listed by its name, but not playable
    EXPECT_TRUE(items[2].assetURL.isEmpty());

    // A changed file is read again; unchanged ones come from the cache.
    makeSong(dir / "b.m4a", "Bright", "Ada", false);
    // The new b.m4a has another title and no cover, so its size differs from the cached entry and
    // it is read again. "Bright" still sorts between "Autumn" and "damaged", at index 1.
    const auto again = MusicLibrary::scan(folders);
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again[1].title, "Bright");
}

// A "song" that is a playlist or a list of other files is listed but cannot be picked, and
// what it names is never read; real songs in the other formats still play.
TEST_F(MusicTest, PlaylistsAndFileListsAreNotPlayableAndFetchNothing) {
    test::LoopbackListener server;
    ASSERT_NE(server.port(), 0);
    test::writeHlsPlaylist(dir / "mixtape.mp3", server.url("song.mp3"));
    // The list names a song that does play, so a URL or a duration in the result would show that
    // the list had been followed.
    test::writeConcatList(dir / "road.m4a", dir / "b.m4a");
    // A real MP3 made from the same song, to show that the refusal isn't about the suffix or the
    // format. The tags carry over, so the title stays "Blue Morning"; -vn leaves the cover out.
    const auto mp3 = test::runCommand({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", (dir / "b.m4a").string(), "-vn",
                                       "-c:a", "libmp3lame", (dir / "real.mp3").string()});
    ASSERT_EQ(mp3.exitCode, 0) << mp3.output;

    for (const char* name : {"mixtape.mp3", "road.m4a"}) {
        const MediaItem item = readMediaItem(QString::fromStdString((dir / name).string()));
        EXPECT_TRUE(item.assetURL.isEmpty()) << name;
        EXPECT_EQ(item.playbackDuration, 0) << name;
    }
    const MediaItem real = readMediaItem(QString::fromStdString((dir / "real.mp3").string()));
    EXPECT_FALSE(real.assetURL.isEmpty());
    EXPECT_EQ(real.title, "Blue Morning");
    EXPECT_NEAR(real.playbackDuration, 1.5, 0.1);
    // Checked last, so that it covers all the reads above.
    EXPECT_EQ(server.connections(), 0);
}

// Keeps each report as a list of its own, so a test can tell one pick of one song from several
// picks.
struct Recorder : MediaPickerControllerDelegate {
    std::vector<std::vector<MediaItem>> picks;
    int cancels = 0;
    void mediaPickerDidPickMediaItems(MediaPickerController*, const std::vector<MediaItem>& items) override {
        picks.push_back(items);
    }
    void mediaPickerDidCancel(MediaPickerController*) override { ++cancels; }
};

TEST_F(MusicTest, PickerSearchesPicksOnlyPlayableSongsAndCancels) {
    MediaPickerController picker(MusicLibrary::scan({QString::fromStdString(dir.path().string())}));
    Recorder recorder;
    picker.setDelegate(&recorder);
    picker.setPrompt(QStringLiteral("Select any song from the list"));
    EXPECT_EQ(picker.prompt(), "Select any song from the list");
    ASSERT_EQ(picker.visibleItems().size(), 3u);

    struct Search {
        const char* text;
        std::vector<QString> titles;
    };
    // "ada" matches by artist and "AUT" by title, both in another case than the tags. The empty
    // search comes last on purpose: it brings back all three songs, and the row numbers below
    // count on that.
    for (const Search& s : {Search{"ada", {"Blue Morning"}}, Search{"AUT", {"Autumn"}}, Search{"zz", {}},
                            Search{"", {"Autumn", "Blue Morning", "damaged"}}}) {
        picker.setSearchText(QString::fromUtf8(s.text));
        std::vector<QString> titles;
        for (const auto& item : picker.visibleItems()) titles.push_back(item.title);
        EXPECT_EQ(titles, s.titles) << s.text;
    }

    EXPECT_FALSE(picker.pickRow(2));  // the damaged file
    EXPECT_TRUE(recorder.picks.empty());
    // Row 1 is "Blue Morning", after "Autumn" at row 0.
    EXPECT_TRUE(picker.pickRow(1));
    ASSERT_EQ(recorder.picks.size(), 1u);
    ASSERT_EQ(recorder.picks[0].size(), 1u);
    EXPECT_EQ(recorder.picks[0][0].title, "Blue Morning");
    EXPECT_TRUE(recorder.picks[0][0].assetURL.isLocalFile());

    picker.cancel();
    EXPECT_EQ(recorder.cancels, 1);
    EXPECT_EQ(recorder.picks.size(), 1u);
}

}  // namespace
}  // namespace vf::platform
