// Sources that end before their index says (a copy or download cut short): the export fails
// instead of passing a short movie off as the whole one.
#include <gtest/gtest.h>

#include <fstream>

#include "media/export_session.h"
#include "media/tests/media_fixtures.h"
#include "testsupport/test_support.h"

namespace vf::media {
namespace {

namespace fs = std::filesystem;

// A movie with its index at the front, cut off halfway: it opens (the index is whole) but
// half of the pictures and sound it lists are missing.
fs::path truncatedMovie(const vf::test::TempDir& dir) {
    const fs::path whole = dir / "whole.mp4";
    vf::test::ClipOptions o;
    o.seconds = 4;
    o.extraOutputArgs = {"-movflags", "+faststart"};
    if (vf::test::makeClip(whole, o).empty()) return {};
    const fs::path cut = dir / "halfway.mp4";
    fs::copy_file(whole, cut);
    fs::resize_file(cut, fs::file_size(whole) / 2);
    return cut;
}

TEST(DamagedSource, TruncatedMovieFailsEveryExportAndLeavesNothing) {
    vf::test::TempDir dir;
    const fs::path source = truncatedMovie(dir);
    ASSERT_FALSE(source.empty());
    auto asset = Asset::open(source.string());
    ASSERT_TRUE(asset->isReadable()) << "the fixture must open, or it shows nothing";
    ASSERT_NEAR(asset->duration().seconds(), 4.0, 0.1);

    struct Case {
        ExportPreset preset;
        FileType type;
    };
    for (const Case& c : {Case{ExportPreset::HighestQuality, FileType::QuickTimeMovie},
                          Case{ExportPreset::Passthrough, FileType::QuickTimeMovie},
                          Case{ExportPreset::AppleM4A, FileType::AppleM4A}}) {
        const fs::path out = dir / "out.mov";
        auto s = ExportSession::create(asset, c.preset);
        s->setOutputURL(out.string());
        s->setOutputFileType(c.type);
        EXPECT_EQ(test::runExport(s), ExportStatus::Failed) << int(c.preset);
        ASSERT_TRUE(s->error()) << int(c.preset);
        EXPECT_NE(s->error()->localizedDescription.find("incomplete"), std::string::npos)
            << s->error()->localizedDescription;
        EXPECT_FALSE(fs::exists(out)) << int(c.preset);
    }
    for (const auto& e : fs::directory_iterator(dir.path())) EXPECT_NE(e.path().extension(), ".part") << e.path();

    // What is there can still be cut: a window inside the first half ends cleanly.
    for (ExportPreset preset : {ExportPreset::HighestQuality, ExportPreset::Passthrough}) {
        const fs::path out = dir / (preset == ExportPreset::Passthrough ? "start-copy.mov" : "start.mov");
        auto s = ExportSession::create(asset, preset);
        s->setOutputURL(out.string());
        s->setOutputFileType(FileType::QuickTimeMovie);
        s->setTimeRange(TimeRange::make(Time::zero(), Time::make(1, 2)));
        ASSERT_EQ(test::runExport(s), ExportStatus::Completed) << s->error()->localizedDescription;
        EXPECT_NEAR(Asset::open(out.string())->duration().seconds(), 0.5, 0.05);
    }
}

}  // namespace
}  // namespace vf::media
