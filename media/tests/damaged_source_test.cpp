// Sources that end before their index says (a copy or download cut short): the export fails
// instead of passing a short movie off as the whole one.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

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

// The bytes of `file`, changed by `mend` and written back.
template <typename Mend>
void rewrite(const fs::path& file, Mend mend) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    in.close();
    mend(bytes);
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

// Every byte of the movie's sample data zeroed: the index still lists every picture, and
// none decodes.
void zeroSampleData(std::string& bytes) {
    const size_t at = bytes.find("mdat");
    ASSERT_NE(at, std::string::npos);
    ASSERT_GE(at, 4u);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at - 4);
    const size_t size = (size_t(p[0]) << 24) | (size_t(p[1]) << 16) | (size_t(p[2]) << 8) | p[3];
    ASSERT_LE(at - 4 + size, bytes.size());
    std::fill(bytes.begin() + long(at + 4), bytes.begin() + long(at - 4 + size), '\0');
}

// Every picture of a GIF given an LZW code size of 0, which no decoder takes.
void breakGifPictures(std::string& bytes) {
    const auto byte = [&](size_t i) { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0u; };
    const auto tableSize = [](unsigned flags) { return (flags & 0x80) ? 3u << ((flags & 7) + 1) : 0u; };
    size_t i = 13 + tableSize(byte(10));
    int broken = 0;
    const auto skipBlocks = [&] {
        while (i < bytes.size() && byte(i) != 0) i += byte(i) + 1;
        ++i;
    };
    while (i < bytes.size() && byte(i) != 0x3B) {
        if (byte(i) == 0x21) {  // extension: label, then sub-blocks
            i += 2;
            skipBlocks();
        } else if (byte(i) == 0x2C) {  // picture: descriptor, local colours, code size, data
            i += 10 + tableSize(byte(i + 9));
            bytes[i] = '\0';
            ++broken;
            ++i;
            skipBlocks();
        } else {
            break;
        }
    }
    ASSERT_GT(broken, 0);
}

// A source whose pictures all fail to decode gave a movie of 262 bytes with no streams, and
// the render said it had succeeded.
TEST(DamagedSource, SourceWithoutADecodablePictureFailsEveryRender) {
    vf::test::TempDir dir;
    struct Source { const char* name; std::string codec; bool sound; bool gif; };
    const Source sources[] = {
        {"h264.mp4", "libx264", false, false},
        {"h264-sound.mp4", "libx264", true, false},
        {"hevc.mp4", "libx265", false, false},
        {"animation.gif", "", false, true},
    };
    for (const Source& src : sources) {
        SCOPED_TRACE(src.name);
        const fs::path source = dir / src.name;
        if (src.gif) {
            const auto made = vf::test::runCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi",
                                                    "-i", "testsrc=size=64x48:rate=10:duration=1", source.string()});
            ASSERT_EQ(made.exitCode, 0) << made.output;
            rewrite(source, breakGifPictures);
        } else {
            vf::test::ClipOptions o;
            o.seconds = 1;
            o.width = 64;
            o.height = 48;
            o.audio = src.sound;
            o.videoCodec = src.codec;
            ASSERT_FALSE(vf::test::makeClip(source, o).empty());
            rewrite(source, zeroSampleData);
        }
        auto asset = Asset::open(source.string());
        ASSERT_TRUE(asset->isReadable()) << "the fixture must open, or it shows nothing: "
                                         << asset->error().localizedDescription;
        ASSERT_EQ(asset->tracksWithMediaType(MediaType::Video).size(), 1u);

        for (ExportPreset preset : {ExportPreset::HighestQuality, ExportPreset::MediumQuality, ExportPreset::Passthrough}) {
            const fs::path out = dir / "out.mov";
            auto s = ExportSession::create(asset, preset);
            s->setOutputURL(out.string());
            s->setOutputFileType(FileType::QuickTimeMovie);
            EXPECT_EQ(test::runExport(s), ExportStatus::Failed) << int(preset);
            ASSERT_TRUE(s->error()) << int(preset);
            EXPECT_NE(s->error()->localizedDescription.find("no picture"), std::string::npos)
                << s->error()->localizedDescription;
            EXPECT_FALSE(fs::exists(out)) << int(preset);
        }
    }
    for (const auto& e : fs::directory_iterator(dir.path())) EXPECT_NE(e.path().extension(), ".part") << e.path();
}

}  // namespace
}  // namespace vf::media
