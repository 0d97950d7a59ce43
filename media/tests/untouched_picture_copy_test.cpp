// A render that changes only the sound (a soundtrack replacement) copies the picture whatever
// it is: HDR stays HDR and tagged as the source is, 4:4:4 stays 4:4:4, an odd size and
// non-square pixels stay as they are. The copied packets are the source's, byte for byte.
#include <gtest/gtest.h>

#include "media/composition.h"
#include "media/export_session.h"
#include "media/tests/media_fixtures.h"
#include "testsupport/test_support.h"

namespace vf::media {
namespace {

namespace fs = std::filesystem;

std::string pictureForm(const fs::path& movie) {
    // The fields come back as one line of text, so a change in any of them makes the two movies'
    // strings differ.
    return vf::test::runCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                 "stream=codec_name,pix_fmt,width,height,sample_aspect_ratio,color_transfer,color_primaries",
                                 "-of", "csv=p=0", movie.string()})
        .output;
}

// The picture's packets (their bytes' checksums, in order).
std::string picturePackets(const fs::path& movie) {
    // With the stream copied, framemd5 sums the encoded packets rather than decoded pictures, so a
    // re-encode shows even where the pictures look alike.
    return vf::test::runCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-i", movie.string(), "-map", "0:v:0",
                                 "-c", "copy", "-f", "framemd5", "-"})
        .output;
}

std::string checksumsOnly(const std::string& framemd5) {
    std::string out;
    size_t at = 0;
    while (at < framemd5.size()) {
        const size_t end = framemd5.find('\n', at);
        const std::string line = framemd5.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // Header lines start with '#'. The other lines list the stream, times, duration and size
        // before the checksum, and only what follows the last comma is kept, since two files may
        // count the same times in different units.
        if (!line.empty() && line[0] != '#') out += line.substr(line.rfind(',') + 1) + "\n";
        // A last line without a newline ends the loop here; going on would wrap the position round
        // to 0 and read the text again without end.
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return out;
}

TEST(UntouchedPictureCopy, ASoundtrackReplacementCopiesAnyPicture) {
    vf::test::TempDir dir;
    const fs::path song = dir / "song.m4a";
    // The song lasts 2 s, longer than the 1 s clips, so it covers the whole of each picture.
    ASSERT_EQ(vf::test::runCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                    "aevalsrc=0.1*sin(2*PI*330*t)|0.1*sin(2*PI*495*t):c=stereo:s=44100:d=2", "-c:a",
                                    "aac", song.string()})
                  .exitCode,
              0);
    struct Case {
        const char* name;
        int width, height;
        std::string codec, pixelFormat;
        std::vector<std::string> extra;
    };
    // Each movie has a trait that a re-encode could lose: HDR tags, full chroma, an odd height or
    // pixels twice as wide as high. The odd height of 465 goes with 4:4:4 because libx264 takes
    // only even sizes in 4:2:0.
    const std::vector<Case> cases = {
        {"hlg.mov", 320, 240, "libx265", "yuv420p10le",
         {"-x265-params", "colorprim=bt2020:transfer=arib-std-b67:colormatrix=bt2020nc:log-level=error",
          "-color_primaries", "bt2020", "-color_trc", "arib-std-b67", "-colorspace", "bt2020nc"}},
        {"full-chroma.mov", 320, 240, "libx264", "yuv444p", {}},
        {"odd-size.mov", 640, 465, "libx264", "yuv444p", {}},
        {"wide-pixels.mov", 160, 240, "libx264", "yuv420p", {"-vf", "setsar=2/1"}},
    };
    for (const Case& c : cases) {
        const fs::path source = dir / c.name;
        vf::test::ClipOptions o;
        o.seconds = 1;
        o.width = c.width;
        o.height = c.height;
        o.videoCodec = c.codec;
        o.pixelFormat = c.pixelFormat;
        o.extraOutputArgs = c.extra;
        ASSERT_FALSE(vf::test::makeClip(source, o).empty()) << c.name;

        auto movie = Asset::open(source.string());
        auto sound = Asset::open(song.string());
        auto composition = Composition::composition();
        // The movie's length rules both insertions, so the song is cut to the picture and does not
        // lengthen the result.
        const Time length = movie->duration();
        auto picture = composition->addMutableTrackWithMediaType(MediaType::Video);
        // The whole track goes in at time zero, with no cut or shift, which leaves the picture
        // untouched by the edit.
        ASSERT_TRUE(picture->insertTimeRange(TimeRange::make(Time::zero(), length),
                                             movie->tracksWithMediaType(MediaType::Video).at(0), Time::zero()));
        auto soundtrack = composition->addMutableTrackWithMediaType(MediaType::Audio);
        ASSERT_TRUE(soundtrack->insertTimeRange(TimeRange::make(Time::zero(), length),
                                                sound->tracksWithMediaType(MediaType::Audio).at(0), Time::zero()));
        const fs::path out = dir / (std::string("replaced-") + c.name);
        auto session = ExportSession::create(composition, ExportPreset::HighestQuality);
        // The preset alone is one that re-encodes, so this setting is what asks for the source's
        // packets to be kept.
        session->setCopiesUntouchedVideo(true);
        session->setOutputURL(out.string());
        session->setOutputFileType(FileType::QuickTimeMovie);
        ASSERT_EQ(test::runExport(session), ExportStatus::Completed) << c.name;

        EXPECT_EQ(pictureForm(out), pictureForm(source)) << c.name;
        const std::string packets = checksumsOnly(picturePackets(out));
        // Each packet leaves one newline, and a second of the fixture's movie has 30 pictures. The
        // count also keeps two empty lists, as two failed runs would give, from passing as equal
        // below.
        EXPECT_EQ(std::count(packets.begin(), packets.end(), '\n'), 30) << c.name;
        EXPECT_EQ(packets, checksumsOnly(picturePackets(source))) << c.name;
    }
}

}  // namespace
}  // namespace vf::media
