// Every editor render draws a turned or mirrored movie upright, at its upright size: the
// quadrant clip of each stored orientation, rendered and decoded as stored.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <filesystem>
#include <functional>

#include "editor/render/colour_filter_render.h"
#include "editor/render/crop_export.h"
#include "editor/render/gif_overlay.h"
#include "media/asset.h"
#include "testsupport/gif_writer.h"
#include "testsupport/quadrant_clip.h"
#include "testsupport/test_support.h"

namespace vf::editor {
namespace {

namespace fs = std::filesystem;

constexpr int kUprightWidth = 96, kUprightHeight = 160;

QString qpath(const fs::path& p) { return QString::fromStdString(p.string()); }

// Runs the main loop until `done` has been set by a render's completion.
bool waitFor(const bool& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < 120000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done;
}

// One render of the editor: `source` rendered into `output`; true when it succeeded.
struct RenderKind {
    const char* name;
    std::function<bool(const fs::path& source, const fs::path& output, const fs::path& scratch)> run;
};

bool gifOverlay(const fs::path& source, const fs::path& output, const fs::path& scratch) {
    const fs::path gif = scratch / "white.gif";
    if (!fs::exists(gif)) {
        QFile file(qpath(gif));
        if (!file.open(QIODevice::WriteOnly)) return false;
        file.write(test::writeGif(8, 8, {test::gifFrame(0, 0, 8, 8, test::GifWhite, 10)}));
    }
    bool done = false, ok = false;
    mixVideoAsset(QUrl::fromLocalFile(qpath(source)), qpath(gif), qpath(output), [&](const media::RenderOutcome& o) {
        ok = o.succeeded();
        done = true;
    });
    return waitFor(done) && ok;
}

bool colourFilter(const fs::path& source, const fs::path& output, const fs::path&) {
    bool done = false, ok = false;
    const int hueRotation = 1005;  // keeps the four colours apart
    applyFiltersToVideo(hueRotation, qpath(source), qpath(output), [&](const media::RenderOutcome& o) {
        ok = o.succeeded();
        done = true;
    });
    return waitFor(done) && ok;
}

// The crop of the whole upright picture: the render the others are held to.
bool wholeCrop(const fs::path& source, const fs::path& output, const fs::path&) {
    bool done = false, ok = false;
    auto asset = media::Asset::assetWithURL(QUrl::fromLocalFile(qpath(source)));
    applyCropToVideoWithAsset(asset, QRectF(0, 0, kUprightWidth, kUprightHeight),
                              media::TimeRange::make(media::Time::zero(), asset->duration()),
                              QUrl::fromLocalFile(qpath(output)), nullptr,
                              [&](bool success, std::optional<media::MediaError>, QUrl) {
                                  ok = success;
                                  done = true;
                              });
    return waitFor(done) && ok;
}

TEST(UprightRenders, EveryTurnAndMirrorComesOutUprightAtTheUprightSize) {
    const RenderKind renders[] = {{"crop", wholeCrop}, {"GIF overlay", gifOverlay}, {"colour filter", colourFilter}};
    const auto& orientations = test::storedOrientations();
    ASSERT_STREQ(orientations.front().name, "not turned");
    test::TempDir dir;
    for (const auto& render : renders) {
        SCOPED_TRACE(render.name);
        // The picture the render makes of the movie stored upright: every other orientation
        // must give the same, quadrant for quadrant.
        test::Quadrants expected{};
        for (const auto& orientation : orientations) {
            SCOPED_TRACE(orientation.name);
            const fs::path source =
                test::makeQuadrantClip(dir / "source.mov", orientation, kUprightWidth, kUprightHeight, 0.4);
            ASSERT_FALSE(source.empty());
            const fs::path output = dir / "output.mov";
            ASSERT_TRUE(render.run(source, output, dir.path()));
            const auto video = test::decodeFrames(output);
            ASSERT_EQ(video.width, kUprightWidth);
            ASSERT_EQ(video.height, kUprightHeight);
            ASSERT_FALSE(video.frames.empty());
            EXPECT_FALSE(test::hasDisplayMatrix(output));
            const test::Quadrants seen = test::quadrantColours(video, video.frames.size() - 1);
            if (&orientation == &orientations.front()) {
                expected = seen;
                // Four colours far apart, so that a turned or mirrored picture cannot pass.
                for (size_t i = 0; i < 4; ++i)
                    for (size_t j = i + 1; j < 4; ++j) EXPECT_GT(test::colourDistance(seen[i], seen[j]), 60) << i << j;
                if (std::string(render.name) == "crop") {
                    // Red, green, blue, white: the upright picture itself.
                    const test::Quadrants upright{{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}}};
                    for (size_t i = 0; i < 4; ++i) EXPECT_LT(test::colourDistance(seen[i], upright[i]), 24) << i;
                }
            }
            for (size_t i = 0; i < 4; ++i) {
                EXPECT_LT(test::colourDistance(seen[i], expected[i]), 12)
                    << "quadrant " << i << ": " << seen[i].r << "," << seen[i].g << "," << seen[i].b;
            }
            fs::remove(source);
            fs::remove(output);
        }
    }
}

}  // namespace
}  // namespace vf::editor
