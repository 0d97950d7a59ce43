// Cost of compositing one 1080p output frame, next to the cost of decoding and encoding one
// 1080p frame with the HighestQuality settings (the ffmpeg program, measured in the same run).
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>

#include <chrono>
#include <cstdio>

#include "media/compose/video_composition.h"
#include "testsupport/test_support.h"

namespace {

using namespace vf;

constexpr QSize k1080p(1920, 1080);

// A gradient with coloured bars gives the compositor varied pixels to work on instead of one flat
// colour.
QImage sourceFrame() {
    QImage img(k1080p, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    QLinearGradient g(0, 0, 1920, 1080);
    g.setColorAt(0, Qt::darkBlue);
    g.setColorAt(1, Qt::yellow);
    p.fillRect(img.rect(), g);
    // The numbers keep the bars inside the picture: the last starts at 39 * 48 = 1872 and ends at
    // 1912, and the modulo keeps every top below 1000, so 80 more rows still fit in 1080. The hue
    // peaks at 351, within the 0 to 359 that fromHsv takes.
    for (int i = 0; i < 40; ++i) p.fillRect(i * 48, (i * 97) % 1000, 40, 80, QColor::fromHsv(i * 9, 200, 230));
    return img;
}

// The picture is half the layer's width and height, and it is translucent twice over: the ellipse
// has alpha 160 of 255 and the layer an opacity of 0.4. Outside the ellipse it is fully
// transparent.
std::shared_ptr<compose::Layer> translucentOverlay() {
    QImage picture(960, 540, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setBrush(QColor(255, 255, 255, 160));
    p.drawEllipse(picture.rect().adjusted(40, 40, -40, -40));
    auto overlay = std::make_shared<compose::Layer>();
    overlay->frame = QRectF(0, 0, 1920, 1080);
    overlay->contents = picture;
    overlay->opacity = 0.4f;
    return overlay;
}

std::shared_ptr<compose::VideoComposition> composition(const media::AffineTransform& placement, bool withOverlay) {
    auto vc = compose::VideoComposition::videoComposition();
    vc->setRenderSize(k1080p);
    // One instruction covers the first 3600 seconds, which at 30 frames a second is 108000 frames,
    // far more than the 90 that composeMsPerFrame asks for.
    compose::VideoCompositionInstruction ins{media::TimeRange::make(media::Time::zero(), media::Time::make(3600, 1)), {}};
    // Track 1 has to match the track number of the source frames handed to compose in runCompose
    // and composeMsPerFrame.
    compose::LayerInstruction layer(1);
    layer.setTransform(placement, media::Time::zero());
    ins.layerInstructions.push_back(layer);
    vc->setInstructions({ins});
    if (withOverlay) {
        // The parent holds the video layer first and the overlay second; both the parent and the
        // video layer span the whole render size, so the placement alone decides where the picture
        // lands.
        compose::AnimationTool tool{std::make_shared<compose::Layer>(), std::make_shared<compose::Layer>()};
        tool.parentLayer->frame = tool.videoLayer->frame = QRectF(0, 0, 1920, 1080);
        tool.parentLayer->addSublayer(tool.videoLayer);
        tool.parentLayer->addSublayer(translucentOverlay());
        vc->setAnimationTool(tool);
    }
    return vc;
}

void runCompose(benchmark::State& state, const media::AffineTransform& placement, bool withOverlay) {
    auto vc = composition(placement, withOverlay);
    // Built once, outside the timed loop, so painting the gradient and bars does not count towards
    // the cost of compositing.
    const std::vector<media::SourceFrame> frames{{1, sourceFrame(), media::Time::zero()}};
    int64_t n = 0;
    for (auto _ : state) {
        // The time moves on by one frame per iteration while the source picture stays the same.
        QImage out = vc->compose(media::Time::make(n++, 30), frames);
        // Using the pixel pointer keeps the optimiser from treating the composed frame as unused.
        benchmark::DoNotOptimize(out.constBits());
    }
}

// A scaled and shifted video layer (sampled bilinearly) under a full-frame translucent overlay.
void BM_ComposeTransformedLayerWithOverlay(benchmark::State& state) {
    // Scaling by 0.9 gives 1728 x 972, which would be centred at (96, 54). The extra half pixel
    // keeps the shift off the pixel grid as well.
    runCompose(state, media::AffineTransform::concat(media::AffineTransform::makeScale(0.9, 0.9),
                                                     media::AffineTransform::makeTranslation(96.5, 54.5)),
               true);
}
// The burn-in renders: the upright frame (no resampling) under a full-frame translucent overlay.
void BM_ComposeUprightLayerWithOverlay(benchmark::State& state) {
    runCompose(state, media::AffineTransform::identity(), true);
}
// A portrait phone frame turned upright: exact pixel moves.
void BM_ComposeQuarterTurn(benchmark::State& state) {
    // With x' = -y + 1080 and y' = x, the stored corner (0, 0) goes to (1080, 0) and (0, 1080)
    // goes to (0, 0).
    runCompose(state, {0, 1, -1, 0, 1080, 0}, false);
}

BENCHMARK(BM_ComposeTransformedLayerWithOverlay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComposeUprightLayerWithOverlay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComposeQuarterTurn)->Unit(benchmark::kMillisecond);

// Milliseconds per frame of the ffmpeg program decoding a 1080p H.264 movie and encoding it
// with the HighestQuality settings (libx264 superfast, CRF 18).
double transcodeMsPerFrame(const std::string& fixture, int frames) {
    // The clock covers the whole process, so starting ffmpeg and opening the movie are spread over
    // the frames too. The null output discards the encoded stream, which leaves writing a file out
    // of the figure.
    QElapsedTimer timer;
    timer.start();
    const auto r = test::runCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", fixture, "-an",
                                     "-c:v", "libx264", "-preset", "superfast", "-crf", "18", "-f", "null", "-"});
    if (r.exitCode != 0) return -1;
    return double(timer.nsecsElapsed()) / 1e6 / frames;
}

// Times the same placement and overlay as BM_ComposeTransformedLayerWithOverlay, but in a plain
// loop, so that main can alternate it with the ffmpeg run. The composition and the source frame
// are made before the timer starts.
double composeMsPerFrame(int frames) {
    auto vc = composition(media::AffineTransform::concat(media::AffineTransform::makeScale(0.9, 0.9),
                                                         media::AffineTransform::makeTranslation(96.5, 54.5)),
                          true);
    const std::vector<media::SourceFrame> src{{1, sourceFrame(), media::Time::zero()}};
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < frames; ++i) benchmark::DoNotOptimize(vc->compose(media::Time::make(i, 30), src).constBits());
    return double(timer.nsecsElapsed()) / 1e6 / frames;
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come before the QGuiApplication, which picks its platform plugin when constructed.
    // Offscreen lets the benchmark run without a display, and a value already set wins.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Takes the library's own flags out of argc and argv.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The compositor against the stages around it, measured interleaved in this run.
    test::TempDir dir;
    const std::string fixture = (dir / "1080p.mp4").string();
    // The fixture below lasts 3 seconds at 30 frames a second, hence 90. Both timings divide by
    // this number, so change it together with the duration and rate in the command.
    const int frames = 90;
    const auto made = test::runCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                        "testsrc2=size=1920x1080:rate=30:duration=3", "-c:v", "libx264", "-preset",
                                        "veryfast", "-pix_fmt", "yuv420p", fixture});
    if (made.exitCode != 0) {
        std::fprintf(stderr, "could not make the 1080p fixture: %s\n", made.output.c_str());
        return 1;
    }
    // Starts above any plausible time, so the first round replaces it. Keeping the smallest of
    // three rounds drops those slowed by other work on the machine.
    double compose = 1e9, transcode = 1e9;
    for (int round = 0; round < 3; ++round) {
        compose = std::min(compose, composeMsPerFrame(frames));
        transcode = std::min(transcode, transcodeMsPerFrame(fixture, frames));
    }
    std::printf("compose 1080p (transformed layer + translucent overlay): %.2f ms/frame\n", compose);
    std::printf("ffmpeg decode+encode 1080p (superfast, CRF 18, all cores): %.2f ms/frame\n", transcode);
    // Below 1 the compositor is the cheaper stage: 5 ms against 20 ms prints 0.250.
    std::printf("ratio compose / decode+encode: %.3f\n", compose / transcode);
    return 0;
}
