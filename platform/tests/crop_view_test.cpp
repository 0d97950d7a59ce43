// The crop view: the rectangle keeps its aspect ratio while the user drags its corners and
// sides, stays on the picture, and maps onto the picture's own pixels.
#include "platform/crop_view.h"
#include "platform/tests/ui_helpers.h"
#include "testsupport/qt_printers.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace vf::platform {
namespace {

void send(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButtons buttons) {
    QMouseEvent e(type, pos, w->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void drag(QWidget* w, QPointF from, QPointF to) {
    send(w, QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int i = 1; i <= 4; ++i) send(w, QEvent::MouseMove, from + (to - from) * i / 4.0, Qt::LeftButton);
    send(w, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

QImage frame(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    return img;
}

// A 1920 x 1080 frame in a 375 x 400 view is drawn 375 x 210.9375 points, 94.53 from the top.
TEST(CropViewTest, MapsTheRectangleOntoThePicturesPixels) {
    CropView view;
    view.resize(375, 400);
    view.setImage(frame(1920, 1080));
    const QRectF shown = view.imageRect();
    EXPECT_DOUBLE_EQ(shown.width(), 375.0);
    EXPECT_DOUBLE_EQ(shown.height(), 210.9375);
    EXPECT_DOUBLE_EQ(shown.top(), (400 - 210.9375) / 2);
    EXPECT_EQ(view.cropRect(), shown) << "a new picture is framed whole";
    EXPECT_EQ(view.zoomedCropRect(), QRectF(0, 0, 1920, 1080));

    const double scale = 1920.0 / 375.0;  // pixels per point
    view.setCropRect(QRectF(75, shown.top() + 50, 150, 100));
    const QRectF px = view.zoomedCropRect();
    EXPECT_NEAR(px.x(), 75 * scale, 1e-9);
    EXPECT_NEAR(px.y(), 50 * scale, 1e-9);
    EXPECT_NEAR(px.width(), 150 * scale, 1e-9);
    EXPECT_NEAR(px.height(), 100 * scale, 1e-9);

    // Off the picture: pulled back onto it, keeping its size.
    view.setCropRect(QRectF(300, shown.top() - 40, 150, 100));
    EXPECT_EQ(view.cropRect(), QRectF(225, shown.top(), 150, 100));
    EXPECT_NEAR(view.zoomedCropRect().right(), 1920, 1e-9);
    EXPECT_NEAR(view.zoomedCropRect().top(), 0, 1e-9);

    // A portrait picture (720 x 1280) fits by height, and still maps to its own pixels.
    view.setImage(frame(720, 1280));
    EXPECT_DOUBLE_EQ(view.imageRect().height(), 400.0);
    EXPECT_EQ(view.zoomedCropRect(), QRectF(0, 0, 720, 1280));
    // The view grows: the rectangle stays on the same pixels.
    view.setCropRect(QRectF(view.imageRect().x() + 20, 40, 100, 200));
    const QRectF before = view.zoomedCropRect();
    view.resize(500, 800);
    const QRectF after = view.zoomedCropRect();
    EXPECT_NEAR(after.x(), before.x(), 1e-6);
    EXPECT_NEAR(after.y(), before.y(), 1e-6);
    EXPECT_NEAR(after.width(), before.width(), 1e-6);
    EXPECT_NEAR(after.height(), before.height(), 1e-6);
}

// A picture still on its way: its size alone frames the rectangle in its pixels, and the picture
// of that size, once it comes, keeps the rectangle chosen meanwhile.
TEST(CropViewTest, FramesAPictureSizeUntilThePictureComes) {
    CropView view;
    view.resize(375, 400);
    view.setPictureSize(QSize(3840, 2160));
    EXPECT_TRUE(view.image().isNull());
    EXPECT_EQ(view.zoomedCropRect(), QRectF(0, 0, 3840, 2160));
    view.setCropAspectRatio(1.0);
    const QRectF square = view.zoomedCropRect();
    EXPECT_NEAR(square.width(), 2160, 1e-6);
    EXPECT_NEAR(square.height(), 2160, 1e-6);
    view.setImage(frame(3840, 2160));
    EXPECT_FALSE(view.image().isNull());
    const QRectF kept = view.zoomedCropRect();
    EXPECT_NEAR(kept.x(), square.x(), 1e-6);
    EXPECT_NEAR(kept.width(), square.width(), 1e-6);
    // A picture of another size is framed whole (of the ratio set).
    view.setImage(frame(640, 480));
    EXPECT_NEAR(view.zoomedCropRect().height(), 480, 1e-6);
}

// Each ratio of the strip, dragged by each corner and side, in and out and past the picture.
TEST(CropViewTest, KeepsTheAspectRatioWhileResizing) {
    CropView view;
    view.resize(375, 500);
    view.setImage(frame(1080, 1080));  // a 375-point square, 62.5 from the top
    view.show();
    const QRectF picture = view.imageRect();

    for (double ratio : {1.0, double(0.6f), double(0.8f), 16.0 / 9.0}) {
        view.setCropAspectRatio(ratio);
        EXPECT_NEAR(view.cropRect().width() / view.cropRect().height(), ratio, 1e-9) << ratio;
        EXPECT_TRUE(picture.adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(view.cropRect())) << ratio;
        const struct {
            const char* what;
            QPointF (*grip)(const QRectF&);
            QPointF by;
        } drags[] = {
            {"bottom-right in", [](const QRectF& r) { return r.bottomRight(); }, {-90, -20}},
            {"top-left in", [](const QRectF& r) { return r.topLeft(); }, {15, 60}},
            {"bottom-right out past the picture", [](const QRectF& r) { return r.bottomRight(); }, {400, 300}},
            {"right side in", [](const QRectF& r) { return QPointF(r.right(), r.center().y()); }, {-50, 0}},
            {"bottom side in", [](const QRectF& r) { return QPointF(r.center().x(), r.bottom()); }, {0, -40}},
            {"top-right far in", [](const QRectF& r) { return r.topRight(); }, {-500, 500}},
            {"left side out", [](const QRectF& r) { return QPointF(r.left(), r.center().y()); }, {-300, 0}},
        };
        for (const auto& d : drags) {
            const QRectF before = view.cropRect();
            const QPointF grip = d.grip(before);
            drag(&view, grip, grip + d.by);
            const QRectF r = view.cropRect();
            EXPECT_NEAR(r.width() / r.height(), ratio, 1e-9) << ratio << " " << d.what;
            EXPECT_TRUE(picture.adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(r)) << ratio << " " << d.what << " " << ::testing::PrintToString(r);
            EXPECT_GE(std::min(r.width(), r.height()), CropView::minimumCropSize() - 1e-9) << ratio << " " << d.what;
        }
        // The corner opposite the one dragged stays put.
        view.setCropAspectRatio(ratio);
        const QRectF before = view.cropRect();
        drag(&view, before.bottomRight(), before.bottomRight() + QPointF(-60, -10));
        EXPECT_NEAR(view.cropRect().left(), before.left(), 1e-9);
        EXPECT_NEAR(view.cropRect().top(), before.top(), 1e-9);
        EXPECT_LT(view.cropRect().width(), before.width());
    }

    // Moving keeps size and shape and stops at the picture's edge.
    view.setCropAspectRatio(1.0);
    drag(&view, view.cropRect().center(), view.cropRect().center());  // a click does nothing
    drag(&view, view.cropRect().bottomRight(), view.cropRect().bottomRight() - QPointF(200, 200));
    const QRectF small = view.cropRect();
    drag(&view, small.center(), small.center() + QPointF(1000, -1000));
    EXPECT_EQ(view.cropRect().size(), small.size());
    EXPECT_DOUBLE_EQ(view.cropRect().right(), picture.right());
    EXPECT_DOUBLE_EQ(view.cropRect().top(), picture.top());

    // Free (no ratio): width and height follow the pointer on their own.
    view.setCropAspectRatio(0);
    const QRectF free0 = view.cropRect();
    drag(&view, free0.bottomLeft(), free0.bottomLeft() + QPointF(-30, 70));
    EXPECT_NEAR(view.cropRect().width(), free0.width() + 30, 1e-9);
    EXPECT_NEAR(view.cropRect().height(), free0.height() + 70, 1e-9);
}

// A rectangle the screen sets is taken as given, and a same-size picture ("Original") keeps it.
TEST(CropViewTest, TakesARectangleSetByTheScreen) {
    CropView view;
    view.resize(375, 500);
    view.setImage(frame(1280, 720));
    view.setCropAspectRatio(1.0);
    QRectF r = view.cropRect();
    r.setWidth(r.height() * 9.0 / 16.0);
    view.setCropRect(r);
    EXPECT_EQ(view.cropRect(), r);
    view.setImage(frame(1280, 720));
    EXPECT_NEAR(view.cropRect().x(), r.x(), 1e-9);
    EXPECT_NEAR(view.cropRect().width(), r.width(), 1e-9);
    EXPECT_NEAR(view.cropRect().height(), r.height(), 1e-9);
    EXPECT_NEAR(view.zoomedCropRect().width() / view.zoomedCropRect().height(), 9.0 / 16.0, 1e-9);
}

// The "9:16" shape: a tall rectangle from the rectangle's own width, narrowed where the picture
// is not tall enough, about the same centre, kept by later resizes.
TEST(CropViewTest, ReshapesTheRectangleToATallFrameFromItsWidth) {
    struct Case {
        const char* what;
        QSize picture;
        QRectF from;        // in the picture's shown rectangle, as fractions of it
        bool keepsWidth;    // width / ratio fits on the picture
        bool keepsCentre;   // the reshaped rectangle fits about the same centre
    };
    const Case cases[] = {
        {"landscape, whole", {1280, 720}, {0, 0, 1, 1}, false, true},
        {"portrait, whole", {1080, 1920}, {0, 0, 1, 1}, true, true},
        {"portrait, small in the middle", {1080, 1920}, {0.3, 0.3, 0.4, 0.2}, true, true},
        {"portrait, narrow at the bottom", {1080, 1920}, {0.1, 0.85, 0.5, 0.1}, true, false},
        {"landscape, off-centre", {1280, 720}, {0.05, 0.1, 0.6, 0.8}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CropView view;
        view.resize(375, 500);
        view.setImage(frame(c.picture.width(), c.picture.height()));
        const QRectF shown = view.imageRect();
        view.setCropRect(QRectF(shown.x() + c.from.x() * shown.width(), shown.y() + c.from.y() * shown.height(),
                                c.from.width() * shown.width(), c.from.height() * shown.height()));
        const QRectF before = view.cropRect();
        view.reshapeCropRectToAspectRatio(9.0 / 16.0);
        const QRectF r = view.cropRect();
        EXPECT_NEAR(r.width() / r.height(), 9.0 / 16.0, 1e-9);
        EXPECT_TRUE(shown.adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(r)) << ::testing::PrintToString(r);
        if (c.keepsWidth) EXPECT_NEAR(r.width(), before.width(), 1e-9);
        else EXPECT_NEAR(r.height(), shown.height(), 1e-9);
        if (c.keepsCentre) {
            EXPECT_NEAR(r.center().x(), before.center().x(), 1e-9);
            EXPECT_NEAR(r.center().y(), before.center().y(), 1e-9);
        }
        const QRectF px = view.zoomedCropRect();
        EXPECT_NEAR(px.width() / px.height(), 9.0 / 16.0, 1e-6);

        // A later resize keeps the tall shape.
        drag(&view, r.bottomRight(), r.bottomRight() + QPointF(-20, -5));
        EXPECT_NEAR(view.cropRect().width() / view.cropRect().height(), 9.0 / 16.0, 1e-9);
    }
}

}  // namespace
}  // namespace vf::platform
