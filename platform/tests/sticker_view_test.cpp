// The sticker view: its content inset, handles that come and go, moving, resizing (never below
// half the first size), rotating and deleting only while the handles show, taps, and the
// transparent snapshot the burn-ins draw over the movie.
#include "platform/sticker_view.h"
#include "platform/image_view.h"
#include "platform/tests/ui_helpers.h"
#include "testsupport/qt_printers.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace vf::platform {
namespace {

// Mouse events at a point of the sticker's superview, delivered to the sticker.
void send(StickerView* s, QEvent::Type type, QPointF superPoint) {
    QWidget* super = s->parentWidget();
    const QPointF local = QPointF(s->mapFrom(super, superPoint.toPoint())) + (superPoint - superPoint.toPoint());
    QMouseEvent e(type, local, super->mapToGlobal(superPoint), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(s, &e);
}

void drag(StickerView* s, QPointF from, QPointF to) {
    send(s, QEvent::MouseButtonPress, from);
    for (int i = 1; i <= 5; ++i) send(s, QEvent::MouseMove, from + (to - from) * i / 5.0);
    send(s, QEvent::MouseButtonRelease, to);
}

void tap(StickerView* s, QPointF at) {
    send(s, QEvent::MouseButtonPress, at);
    send(s, QEvent::MouseButtonRelease, at);
}

// Where a point of the sticker's unturned frame is in its superview.
QPointF inSuper(StickerView* s, QPointF framePoint) { return s->mapFromFrame(framePoint) + s->geometry().topLeft(); }

struct Workspace {
    QWidget container;
    StickerView* sticker;
    ImageView* picture;
    Workspace() {
        container.resize(375, 375);
        container.show();
        QImage red(60, 30, QImage::Format_ARGB32_Premultiplied);
        red.fill(Qt::red);
        auto* content = new QWidget;
        content->setGeometry(50, 50, 140, 140);
        picture = new ImageView(content);
        picture->setImage(red);
        sticker = new StickerView(QRectF(50, 50, 140, 140), &container);
        sticker->setContentView(content);
        sticker->setPreventsPositionOutsideSuperview(false);
        sticker->setTranslucencySticker(false);
        sticker->show();
        test::settle(20);
    }
};

TEST(StickerViewTest, ContentIsInsetAndItsSubviewsFillIt) {
    Workspace w;
    EXPECT_EQ(w.sticker->geometry(), QRect(50, 50, 140, 140));
    EXPECT_EQ(w.sticker->contentView()->size(), QSize(120, 120));
    EXPECT_EQ(w.picture->geometry(), QRect(0, 0, 120, 120)) << "a 60 x 30 picture view is stretched to the content";
    w.sticker->showEditingHandles();
    drag(w.sticker, inSuper(w.sticker, w.sticker->resizeControlRect().center()),
         inSuper(w.sticker, w.sticker->resizeControlRect().center()) + QPointF(70, 70));
    test::settle(20);
    EXPECT_EQ(w.picture->size(), w.sticker->contentView()->size()) << "and follows its size";
    EXPECT_NEAR(w.sticker->contentView()->width(), w.sticker->boundsSize().width() - 20, 1.0);
}

// A sticker moves when dragged, handles or not (one just placed needs no tap first); its
// controls resize, rotate and delete only while they show.
TEST(StickerViewTest, MovesAtOnceAndEditsOnlyWhileTheHandlesShow) {
    Workspace w;
    StickerView* s = w.sticker;
    EXPECT_FALSE(s->isShowingEditingHandles());
    const QPointF centre = s->centerPoint();
    drag(s, centre, centre + QPointF(30, 20));
    EXPECT_EQ(s->centerPoint(), centre + QPointF(30, 20)) << "moved at once";
    s->setCenterPoint(centre);
    const QPointF corner = inSuper(s, s->resizeControlRect().center());
    drag(s, corner, corner + QPointF(80, 0));
    tap(s, inSuper(s, s->deleteControlRect().center()));
    EXPECT_EQ(s->boundsSize(), QSizeF(140, 140)) << "a hidden control does nothing";
    EXPECT_DOUBLE_EQ(s->rotation(), 0.0);
    EXPECT_EQ(s->parentWidget(), &w.container);
    EXPECT_EQ(s->centerPoint(), centre + QPointF(80, 0)) << "a drag at a hidden control moves the sticker";
    s->setCenterPoint(centre);

    s->showEditingHandles();
    EXPECT_TRUE(s->isShowingEditingHandles());
    EXPECT_TRUE(s->isShowingCustomHandle());
    s->hideCustomHandle();
    EXPECT_TRUE(s->isShowingEditingHandles());
    EXPECT_FALSE(s->isShowingCustomHandle());
    int custom = 0;
    s->onCustomHandle = [&] { ++custom; };
    tap(s, inSuper(s, s->customControlRect().center()));
    EXPECT_EQ(custom, 0) << "a hidden custom control does nothing";
    s->showEditingHandles();
    EXPECT_TRUE(s->isShowingCustomHandle()) << "showing the handles shows all three controls";
    tap(s, inSuper(s, s->customControlRect().center()));
    EXPECT_EQ(custom, 1);

    drag(s, centre, centre + QPointF(60, 40));
    EXPECT_EQ(s->centerPoint(), centre + QPointF(60, 40));
    EXPECT_EQ(s->geometry(), QRect(110, 90, 140, 140));

    s->hideEditingHandles();
    EXPECT_FALSE(s->isShowingEditingHandles());
    EXPECT_FALSE(s->isShowingCustomHandle());
    s->showEditingHandles();
    QPointer<StickerView> guard(s);
    int closed = 0;
    s->onClose = [&] { ++closed; };
    tap(s, inSuper(s, s->deleteControlRect().center()));
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(w.container.findChildren<StickerView*>().isEmpty()) << "delete takes it off its superview";
    ASSERT_TRUE(test::waitUntil([&] { return guard.isNull(); }));
}

// The bottom-right control scales about the middle and turns with the pointer; it never gets
// below half the first width and height (70 points for a 140-point sticker).
TEST(StickerViewTest, ResizesNotBelowHalfItsFirstSizeAndRotates) {
    Workspace w;
    StickerView* s = w.sticker;
    s->showEditingHandles();
    const QPointF centre = s->centerPoint();
    const QPointF grip = inSuper(s, s->resizeControlRect().center());

    drag(s, grip, centre + (grip - centre) * 0.2);
    EXPECT_EQ(s->boundsSize(), QSizeF(70, 70));
    EXPECT_NEAR(s->rotation(), 0.0, 1e-9);
    EXPECT_EQ(s->contentView()->size(), QSize(50, 50));
    EXPECT_EQ(s->minimumBoundsSize(), QSizeF(70, 70));

    // Straight at the middle: still 70, not flipped or collapsed.
    const QPointF grip2 = inSuper(s, s->resizeControlRect().center());
    drag(s, grip2, centre + QPointF(0.5, 0.5));
    EXPECT_EQ(s->boundsSize(), QSizeF(70, 70));

    s->setBoundsSize(QSizeF(20, 300));
    EXPECT_EQ(s->boundsSize(), QSizeF(70, 300)) << "setting a size honours the minimum too";
    s->setBoundsSize(QSizeF(140, 140));

    // Twice as far out, a quarter turn clockwise (screen y grows downward).
    const QPointF grip3 = inSuper(s, s->resizeControlRect().center());
    const QPointF v = grip3 - centre;
    drag(s, grip3, centre + QPointF(-v.y(), v.x()) * 2.0);
    EXPECT_NEAR(s->boundsSize().width(), 280, 1e-6);
    EXPECT_NEAR(s->boundsSize().height(), 280, 1e-6);
    EXPECT_NEAR(s->rotation(), std::numbers::pi / 2, 1e-9);
    EXPECT_EQ(s->centerPoint(), centre) << "scaling and turning keep the middle";
    // A quarter turn: the delete control now sits at the top right of the box.
    const QPointF del = inSuper(s, s->deleteControlRect().center());
    EXPECT_GT(del.x(), centre.x());
    EXPECT_LT(del.y(), centre.y());

    // Turned 45 degrees, the widget's box is the turned frame's bounding box.
    s->setBoundsSize(QSizeF(100, 100));
    s->setRotation(std::numbers::pi / 4);
    EXPECT_NEAR(s->geometry().width(), 100 * std::sqrt(2.0), 1.5);
    // A drag still grabs the middle and moves it.
    drag(s, centre, centre + QPointF(-30, 10));
    EXPECT_EQ(s->centerPoint(), centre + QPointF(-30, 10));
}

TEST(StickerViewTest, PreventsPositionOutsideSuperviewWhenAsked) {
    Workspace w;
    StickerView* s = w.sticker;
    s->showEditingHandles();
    drag(s, s->centerPoint(), s->centerPoint() + QPointF(-100, -100));
    EXPECT_EQ(s->geometry().topLeft(), QPoint(-50, -50)) << "allowed: partly outside";

    s->setPreventsPositionOutsideSuperview(true);
    drag(s, s->centerPoint(), s->centerPoint() + QPointF(-10, 600));
    EXPECT_EQ(s->geometry(), QRect(0, 235, 140, 140)) << "kept inside the 375-point container";
}

// A single tap waits for a possible second one; a double tap does not also count as a single.
// Taps work whether or not the handles show.
TEST(StickerViewTest, SingleAndDoubleTaps) {
    Workspace w;
    StickerView* s = w.sticker;
    s->setDoubleTapInterval(80);
    int single = 0, dbl = 0;
    s->onSingleTap = [&] {
        ++single;
        s->showEditingHandles();
        s->hideCustomHandle();
    };
    s->onDoubleTap = [&] {
        ++dbl;
        s->hideEditingHandles();
    };
    tap(s, s->centerPoint());
    EXPECT_EQ(single, 0) << "not before the double-tap time has passed";
    ASSERT_TRUE(test::waitUntil([&] { return single == 1; }));
    EXPECT_TRUE(s->isShowingEditingHandles());
    EXPECT_FALSE(s->isShowingCustomHandle());

    tap(s, s->centerPoint());
    tap(s, s->centerPoint());
    EXPECT_EQ(dbl, 1);
    test::settle(200);
    EXPECT_EQ(single, 1);
    EXPECT_FALSE(s->isShowingEditingHandles());

    // A drag with the handles shown is no tap.
    s->showEditingHandles();
    drag(s, s->centerPoint(), s->centerPoint() + QPointF(30, 0));
    test::settle(200);
    EXPECT_EQ(single, 1);
}

// The burn-in's overlay picture: the container and its stickers at the screen's scale,
// transparent where nothing is drawn, with no border or control once the handles are hidden.
TEST(StickerViewTest, SnapshotIsTransparentBesideTheStickersAndShowsNoHandles) {
    Workspace w;
    StickerView* s = w.sticker;
    s->showEditingHandles();
    const QImage withHandles = takeSnapshotOfView(&w.container);
    s->hideEditingHandles();
    const QImage snap = takeSnapshotOfView(&w.container);
    const qreal scale = w.container.devicePixelRatioF();
    ASSERT_EQ(snap.size(), QSize(qCeil(375 * scale), qCeil(375 * scale)));
    EXPECT_TRUE(snap.hasAlphaChannel());
    const auto at = [&](const QImage& img, double x, double y) { return img.pixelColor(int(x * scale), int(y * scale)); };
    EXPECT_EQ(at(snap, 5, 5).alpha(), 0) << "nothing drawn: transparent";
    EXPECT_EQ(at(snap, 300, 300).alpha(), 0);
    EXPECT_EQ(at(snap, 120, 120), QColor(Qt::red)) << "the content, stretched";
    EXPECT_EQ(at(snap, 62, 62), QColor(Qt::red)) << "content starts 10 points in";
    EXPECT_EQ(at(snap, 55, 120).alpha(), 0) << "the inset stays clear";
    EXPECT_NE(at(withHandles, 68, 68), QColor(Qt::red)) << "the delete control covers the corner while shown";
    EXPECT_EQ(at(snap, 68, 68), QColor(Qt::red)) << "and is gone from the snapshot once hidden";

    // A turned sticker is drawn turned: at 45 degrees the frame's corner area is clear.
    s->setRotation(std::numbers::pi / 4);
    const QImage turned = takeSnapshotOfView(&w.container);
    EXPECT_EQ(at(turned, 120, 120), QColor(Qt::red));
    EXPECT_EQ(at(turned, 62, 62).alpha(), 0);
    EXPECT_EQ(at(turned, 120, 45), QColor(Qt::red)) << "the turned corner reaches above the old frame";

    EXPECT_TRUE(takeSnapshotOfView(nullptr).isNull());
}

}  // namespace
}  // namespace vf::platform
