// A re-encoding export keeps sound that is one untouched piece of one file packet for packet.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "media/composition.h"
#include "media/export_session.h"
#include "media/tests/media_fixtures.h"
#include "testsupport/test_support.h"

namespace vf::media {
namespace {

namespace fs = std::filesystem;

// Equal hashes stand for equal bytes, so packets of two files can be compared without reading
// their data.
struct Packet {
    double pts = 0, duration = 0;  // seconds
    std::string hash;              // of the packet's bytes
};

// The first sound stream's packets in file order, read by the ffprobe program.
std::vector<Packet> soundPackets(const fs::path& movie) {
    const auto r = vf::test::runCommand({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                                         "packet=pts_time,duration_time,data_hash", "-show_data_hash", "md5", "-of",
                                         "json", movie.string()});
    std::vector<Packet> packets;
    // Parsing starts at the first brace, so text printed ahead of the JSON does not spoil it.
    const auto json = QJsonDocument::fromJson(QByteArray::fromStdString(r.output.substr(r.output.find('{'))));
    for (const auto& value : json.object().value("packets").toArray()) {
        const QJsonObject p = value.toObject();
        // ffprobe writes its times as JSON strings, hence the way through text; a missing field
        // becomes 0 or an empty hash.
        packets.push_back({p.value("pts_time").toString().toDouble(), p.value("duration_time").toString().toDouble(),
                           p.value("data_hash").toString().toStdString()});
    }
    return packets;
}

// A re-encoding export of `composition` (the picture through a new encode) into `out`.
bool exportComposition(const std::shared_ptr<Composition>& composition, const fs::path& out,
                       const std::optional<TimeRange>& range = std::nullopt) {
    auto session = ExportSession::create(composition, ExportPreset::HighestQuality);
    session->setOutputURL(out.string());
    session->setOutputFileType(FileType::QuickTimeMovie);
    if (range) session->setTimeRange(*range);
    const bool ok = test::runExport(session) == ExportStatus::Completed;
    // Records the session's own message, since the caller's assertion only sees false.
    if (!ok) ADD_FAILURE() << session->error()->localizedDescription;
    return ok;
}

// Gives each test a fresh two-second clip with one sound track, along with that track's packets as
// the reference to compare with.
class SoundCopy : public ::testing::Test {
protected:
    void SetUp() override {
        vf::test::ClipOptions o;
        o.seconds = 2;
        o.width = 160;
        o.height = 120;
        source_ = vf::test::makeClip(dir_ / "source.mov", o);
        ASSERT_FALSE(source_.empty());
        asset_ = Asset::open(source_.string());
        ASSERT_EQ(asset_->tracksWithMediaType(MediaType::Audio).size(), 1u);
        sourcePackets_ = soundPackets(source_);
        // Guards the comparisons below, which would prove little on an almost empty list.
        ASSERT_GT(sourcePackets_.size(), 40u);
    }
    vf::test::TempDir dir_;
    fs::path source_;
    std::shared_ptr<Asset> asset_;
    std::vector<Packet> sourcePackets_;
};

TEST_F(SoundCopy, TheWholeSoundIsTheSourcesPacketForPacket) {
    const fs::path out = dir_ / "out.mov";
    ASSERT_TRUE(exportComposition(Composition::fromAsset(asset_), out));
    const auto packets = soundPackets(out);
    ASSERT_EQ(packets.size(), sourcePackets_.size());
    for (size_t i = 0; i < packets.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(packets[i].hash, sourcePackets_[i].hash);
        // ffprobe prints six decimals, so times are compared to within one millionth of a second.
        EXPECT_NEAR(packets[i].pts, sourcePackets_[i].pts, 1e-6);
        EXPECT_NEAR(packets[i].duration, sourcePackets_[i].duration, 1e-6);
    }
    // The picture was encoded anew, and the movie plays as long as before.
    auto written = Asset::open(out.string());
    ASSERT_EQ(written->tracksWithMediaType(MediaType::Video).size(), 1u);
    EXPECT_NEAR(written->duration().seconds(), asset_->duration().seconds(), 0.05);
}

TEST_F(SoundCopy, ARangeKeepsTheSourcesPacketsFromItsStartMovedToZero) {
    const fs::path out = dir_ / "range.mov";
    const TimeRange range = TimeRange::make(Time::makeWithSeconds(0.5, 600), Time::makeWithSeconds(1.0, 600));
    ASSERT_TRUE(exportComposition(Composition::fromAsset(asset_), out, range));
    const auto packets = soundPackets(out);
    ASSERT_FALSE(packets.empty());
    // The source's packets from the one sounding at 0.5 s on, in order, same bytes.
    size_t first = 0;
    while (first < sourcePackets_.size() && sourcePackets_[first].pts + sourcePackets_[first].duration <= 0.5) ++first;
    // Keeps `first + i` inside the source's list for each packet compared below; the output may
    // reach the source's last packet but not pass it.
    ASSERT_LT(first + packets.size(), sourcePackets_.size() + 1);
    // Packets cannot be split, so the cut starts with the whole packet that sounds at 0.5 s. With
    // packets of 1024 samples at 48000 Hz from time 0, number 22 ends at 0.4907 and is skipped,
    // and number 23, up to 0.512, is the first. The shift may therefore miss 0.5 by up to one
    // packet, but it must be the same for each packet that follows.
    const double shift = sourcePackets_[first].pts - packets[0].pts;
    EXPECT_NEAR(shift, 0.5, sourcePackets_[first].duration);
    for (size_t i = 0; i < packets.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(packets[i].hash, sourcePackets_[first + i].hash);
        EXPECT_NEAR(packets[i].pts + shift, sourcePackets_[first + i].pts, 1e-6);
    }
    // Up to the range's end, not beyond.
    EXPECT_LT(packets.back().pts, 1.0);
    // Together with the check above, this makes the last packet the one that reaches the end of
    // the one-second range: it starts before 1.0 and ends no earlier.
    EXPECT_GE(packets.back().pts + packets.back().duration, 1.0 - 1e-6);
}

// Each case breaks the rule in one way: changed speed, more than one piece, or silence ahead of
// the sound. Each still fills two seconds: 1 s stretched to 2, 1 + 1, and 0.5 + 1.5.
TEST_F(SoundCopy, SoundThatIsNotOneUntouchedPieceIsEncoded) {
    const auto sourceAudio = asset_->tracksWithMediaType(MediaType::Audio).front();
    const auto sourceVideo = asset_->tracksWithMediaType(MediaType::Video).front();
    const Time second = Time::make(1, 1);
    struct Case {
        const char* name;
        std::function<void(CompositionTrack&)> build;
    } cases[] = {
        {"slowed down", [&](CompositionTrack& t) {
             t.insertTimeRange(TimeRange::make(Time::zero(), second), sourceAudio, Time::zero());
             t.scaleTimeRange(TimeRange::make(Time::zero(), second), Time::make(2, 1));
         }},
        {"two pieces", [&](CompositionTrack& t) {
             // The second half goes in first. In their natural order the two pieces would continue
             // each other and could pass for a single one.
             t.insertTimeRange(TimeRange::make(second, second), sourceAudio, Time::zero());
             t.insertTimeRange(TimeRange::make(Time::zero(), second), sourceAudio, second);
         }},
        {"after a gap", [&](CompositionTrack& t) {
             t.insertEmptyTimeRange(TimeRange::make(Time::zero(), Time::make(1, 2)));
             t.insertTimeRange(TimeRange::make(Time::zero(), Time::make(3, 2)), sourceAudio, Time::make(1, 2));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto composition = Composition::composition();
        auto video = composition->addMutableTrackWithMediaType(MediaType::Video);
        // The picture is the same untouched two seconds in each case, so only the sound track
        // differs.
        ASSERT_TRUE(video->insertTimeRange(TimeRange::make(Time::zero(), Time::make(2, 1)), sourceVideo, Time::zero()));
        c.build(*composition->addMutableTrackWithMediaType(MediaType::Audio));
        const fs::path out = dir_ / (std::string(c.name) + ".mov");
        ASSERT_TRUE(exportComposition(composition, out));
        const auto packets = soundPackets(out);
        ASSERT_FALSE(packets.empty());
        // Encoded anew: hardly a packet holds the same bytes as one of the source's.
        size_t same = 0;
        for (const auto& p : packets) {
            // This counts matching pairs, so a packet equal to two of the source's adds 2. With 50
            // packets written, the count must stay below 25.
            for (const auto& s : sourcePackets_) same += p.hash == s.hash;
        }
        EXPECT_LT(same, packets.size() / 2);
        // Shows that the sound was built as meant and did not lengthen or shorten the movie.
        EXPECT_NEAR(Asset::open(out.string())->duration().seconds(), 2.0, 0.1);
    }
}

}  // namespace
}  // namespace vf::media
