// The looping image view: a GIF's frames in order, each for its own delay, round and round;
// nothing runs while the view is hidden.
#include "platform/animated_image_view.h"
#include "platform/tests/ui_helpers.h"
#include "testsupport/gif_writer.h"
#include "testsupport/qt_printers.h"

#include "media/animated_image.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vf::platform {
namespace {

TEST(AnimatedImageViewTest, LoopsThroughTheFramesAndRestsWhileHidden) {
    QTemporaryDir dir;
    const QString path = dir.filePath("loop.gif");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(vf::test::writeGif(6, 4,
                               {vf::test::gifFrame(0, 0, 6, 4, vf::test::GifRed, 5), vf::test::gifFrame(2, 1, 2, 2, vf::test::GifBlue, 0),
                                vf::test::gifFrame(0, 0, 6, 4, vf::test::GifGreen, 15)}));
    }
    media::MediaError error;
    auto gif = media::AnimatedImage::load(path.toStdString(), &error);
    ASSERT_TRUE(gif) << error.localizedDescription;

    QWidget window;
    window.resize(200, 200);
    auto* view = new AnimatedImageView(&window);
    view->setGeometry(0, 0, 120, 80);
    view->setAlpha(0.5);
    window.show();
    view->setAnimatedImage(gif);
    EXPECT_TRUE(view->isAnimating());
    EXPECT_EQ(view->currentFrameIndex(), 0u);
    EXPECT_EQ(view->image().pixelColor(0, 0), QColor(Qt::red));

    // Frame 1 is the blue block over the red frame; frame 2 all green; then round again.
    ASSERT_TRUE(test::waitUntil([&] { return view->currentFrameIndex() == 1; }, 5000));
    EXPECT_EQ(view->image().pixelColor(3, 2), QColor(Qt::blue));
    EXPECT_EQ(view->image().pixelColor(0, 0), QColor(Qt::red));
    ASSERT_TRUE(test::waitUntil([&] { return view->currentFrameIndex() == 2; }, 5000));
    ASSERT_TRUE(test::waitUntil([&] { return view->currentFrameIndex() == 0; }, 5000)) << "it loops";

    // The picture is drawn at half opacity over the window.
    const QImage shot = window.grab().toImage();
    const QColor drawn = shot.pixelColor(2, 2), background = window.palette().color(QPalette::Window);
    EXPECT_NE(drawn, QColor(Qt::red));
    EXPECT_NE(drawn, QColor(Qt::green));
    EXPECT_NE(drawn, background);
    EXPECT_GT(std::max(drawn.red(), drawn.green()), background.red()) << "half the colour, half the window";

    view->hide();
    const size_t frozen = view->currentFrameIndex();
    test::settle(400);
    EXPECT_EQ(view->currentFrameIndex(), frozen) << "no frames change while hidden";
    view->show();
    ASSERT_TRUE(test::waitUntil([&] { return view->currentFrameIndex() != frozen; }, 5000));

    view->setAnimatedImage(nullptr);
    EXPECT_FALSE(view->isAnimating());
    EXPECT_TRUE(view->image().isNull());
}

}  // namespace
}  // namespace vf::platform
