// Draws each ready-made view component offscreen and saves the pictures, for the docs:
//   component_gallery OUTPUT_DIR
// Needs the ffmpeg program for the trimmer's sample movie.
#include "media/animated_image.h"
#include "media/asset.h"
#include "platform/animated_image_view.h"
#include "platform/crop_view.h"
#include "platform/image_view.h"
#include "platform/progress_indicator.h"
#include "platform/sticker_view.h"
#include "platform/trimmer/trimmer_view.h"
#include "testsupport/test_support.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <utility>

using namespace vf::platform;

namespace {

// Paints a landscape whose parts are placed as fractions of the size, so the same scene serves
// pictures of different shapes. At 375 by 320 the sun is centred at (281.25, 80) with a radius of
// 32.
QImage scenery(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(80, 140, 220));
    sky.setColorAt(0.6, QColor(190, 220, 250));
    // Two stops almost on top of each other make the gradient jump from sky to grass, which gives
    // a sharp horizon at 60% of the height.
    sky.setColorAt(0.6001, QColor(70, 150, 70));
    sky.setColorAt(1, QColor(40, 100, 40));
    p.fillRect(img.rect(), sky);
    p.setBrush(QColor(255, 210, 60));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(w * 0.75, h * 0.25), h * 0.1, h * 0.1);
    p.setBrush(QColor(120, 80, 50));
    p.drawRect(QRectF(w * 0.2, h * 0.45, w * 0.05, h * 0.2));
    p.setBrush(QColor(30, 120, 40));
    p.drawEllipse(QPointF(w * 0.225, h * 0.42), w * 0.08, h * 0.1);
    return img;
}

// Pending events are handled first, so updates already queued for the widget are in the picture. A
// file that cannot be written is reported on stderr, and the run goes on to the next picture.
void save(QWidget& w, const QString& dir, const QString& name) {
    QApplication::processEvents();
    const QString path = dir + "/" + name;
    if (!w.grab().save(path)) std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    else std::printf("%s\n", qPrintable(path));
}

// Runs the event loop while it waits, so timers and queued signals are still delivered; a plain
// sleep would hold them up.
void wait(int ms) { QTest::qWait(ms); }

}  // namespace

int main(int argc, char** argv) {
    // This must be set before the QApplication is built, because its constructor loads the
    // platform plugin. Offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: component_gallery OUTPUT_DIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);

    // Progress indicator, light with the minimum size; dark with ring, mask and a fraction.
    {
        QWidget view;
        view.resize(375, 320);
        // The picture is created before the indicator is added, so as the earlier sibling it lies
        // underneath.
        auto* picture = new ImageView(&view);
        picture->setGeometry(view.rect());
        picture->setImage(scenery(375, 320));
        view.show();
        auto* hud = ProgressIndicator::showAddedTo(&view, false);
        hud->setLabelText("Please Wait");
        hud->setLabelColor(Qt::black);
        hud->setMinSize({150, 100});
        save(view, out, "progress_indicator_light.png");
        // The light indicator is dismissed before the dark one is added to the same view, so that
        // the two do not share the next picture.
        ProgressIndicator::hideFor(&view, false);
        auto* dark = ProgressIndicator::showAddedTo(&view, false);
        dark->setStyle(ProgressIndicatorStyle::Dark);
        dark->setAnimationType(ProgressIndicatorAnimation::FlatRing);
        dark->setMaskType(ProgressIndicatorMask::Gradient);
        dark->setLabelText("Processing...");
        save(view, out, "progress_indicator_dark.png");
        // The same indicator is saved twice: first without a fraction, then at 42%.
        dark->setProgress(0.42);
        save(view, out, "progress_indicator_dark_progress.png");
    }

    // Crop view at 1:1, moved and resized.
    {
        CropView crop;
        crop.resize(375, 300);
        crop.setStyleSheet("background: black");
        crop.setAutoFillBackground(true);
        QPalette pal = crop.palette();
        pal.setColor(QPalette::Window, Qt::black);
        crop.setPalette(pal);
        crop.setImage(scenery(1920, 1080));
        crop.setCropAspectRatio(1.0);
        // The rectangle is read after the ratio is set and then scaled by 0.7 in both directions,
        // which keeps it square: 200 by 200 would become 140 by 140, moved 40 right and 20 down.
        const QRectF r = crop.cropRect();
        crop.setCropRect(QRectF(r.x() + 40, r.y() + 20, r.width() * 0.7, r.height() * 0.7));
        crop.show();
        save(crop, out, "crop_view.png");
    }

    // Stickers over a frame: one being edited (turned), one with its handles hidden.
    {
        QWidget container;
        container.resize(375, 300);
        auto* picture = new ImageView(&container);
        picture->setGeometry(container.rect());
        picture->setImage(scenery(375, 300));
        // Builds a parentless widget with a label in it, ready to be handed to a sticker.
        // QColor::name() gives the #rrggbb form that style sheets accept: QColor(220, 60, 120)
        // becomes #dc3c78.
        const auto makeContent = [](const QString& text, QColor colour) {
            auto* content = new QWidget;
            auto* label = new QLabel(text, content);
            label->setAlignment(Qt::AlignCenter);
            QFont f = label->font();
            f.setPixelSize(22);
            f.setBold(true);
            label->setFont(f);
            label->setStyleSheet(QString("color: white; background: %1; border-radius: 12px;").arg(colour.name()));
            return content;
        };
        auto* a = new StickerView(QRectF(40, 60, 140, 140), &container);
        a->setContentView(makeContent("Hello!", QColor(220, 60, 120)));
        a->setPreventsPositionOutsideSuperview(false);
        a->setTranslucencySticker(false);
        // The angle is in radians: pi / 12 is 15 degrees.
        a->setRotation(-std::numbers::pi / 12);
        a->showEditingHandles();
        auto* b = new StickerView(QRectF(220, 120, 120, 120), &container);
        b->setContentView(makeContent("Wow", QColor(40, 120, 220)));
        b->hideEditingHandles();
        container.show();
        save(container, out, "sticker_view.png");
        a->showEditingHandles();
        a->hideCustomHandle();
        b->hideEditingHandles();
        a->hideEditingHandles();
        const QImage snap = takeSnapshotOfView(&container);
        // The snapshot of a sticker layer (no picture underneath) on a checkerboard.
        QWidget layer;
        layer.resize(375, 300);
        // The sticker is built again on a widget of its own, since a snapshot of the container
        // would include the landscape behind it.
        auto* a2 = new StickerView(QRectF(40, 60, 140, 140), &layer);
        a2->setContentView(makeContent("Hello!", QColor(220, 60, 120)));
        a2->setRotation(-std::numbers::pi / 12);
        // Qt then does not fill the widget's background before painting, so the area around the
        // sticker can stay transparent and let the checkerboard show through.
        layer.setAttribute(Qt::WA_NoSystemBackground);
        const QImage overlay = takeSnapshotOfView(&layer);
        // The board takes its size from the snapshot, so the overlay is drawn unscaled and covers
        // it exactly. Squares are 10 pixels wide and alternate with the parity of (x + y) / 10:
        // (0, 0) gives 0 and is white, (10, 0) gives 1 and is grey, (10, 10) gives 2 and is white
        // again.
        QImage board(overlay.size(), QImage::Format_RGB32);
        QPainter p(&board);
        for (int y = 0; y < board.height(); y += 10)
            for (int x = 0; x < board.width(); x += 10)
                p.fillRect(x, y, 10, 10, ((x + y) / 10) % 2 ? QColor(200, 200, 200) : QColor(255, 255, 255));
        p.drawImage(0, 0, overlay);
        // Painting is ended before the image is saved, so that the painter is finished with it.
        p.end();
        board.save(out + "/sticker_snapshot.png");
        std::printf("%s\n", qPrintable(out + "/sticker_snapshot.png"));
        (void)snap;
    }

    // Animated GIF: the bundle's first GIF over a still, at alpha 0.5, and its first frames.
    {
        // The sources are located through the VF_SOURCE_DIR environment variable; when it is
        // unset, the path starts at /resources.
        const QString gifPath = QString::fromLocal8Bit(qgetenv("VF_SOURCE_DIR")) + "/resources/files/gif_1.gif";
        vf::media::MediaError error;
        auto gif = vf::media::AnimatedImage::load(gifPath.toStdString(), &error);
        // A GIF that cannot be loaded costs this one picture: the reason is printed and the
        // remaining components are still drawn.
        if (!gif) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(gifPath), error.localizedDescription.c_str());
        } else {
            QWidget view;
            view.resize(375, 260);
            auto* still = new ImageView(&view);
            still->setGeometry(0, 0, 375, 211);
            still->setImage(scenery(375, 211));
            auto* anim = new AnimatedImageView(&view);
            anim->setGeometry(0, 0, 375, 211);
            // Half transparent, so the still created before it, and therefore lying below, shows
            // through.
            anim->setAlpha(0.5);
            anim->setAnimatedImage(gif);
            // At most six small pictures are drawn, fewer for a shorter GIF. Six fit the width:
            // the last starts at 4 + 5 * 62 = 314 and ends at 372 of 375.
            const int n = int(std::min<size_t>(6, gif->frameCount()));
            for (int i = 0; i < n; ++i) {
                auto* f = new ImageView(&view);
                f->setGeometry(4 + i * 62, 214, 58, 44);
                f->setContentMode(ContentMode::ScaleAspectFit);
                // The indices are spread over the whole animation: 24 frames with n = 6 give 0, 4,
                // 8, 12, 16 and 20, while 4 frames with n = 4 give 0, 1, 2 and 3.
                f->setImage(gif->frame(size_t(i * gif->frameCount() / size_t(n))));
            }
            view.show();
            wait(150);
            save(view, out, "animated_image.png");
        }
    }

    // Trimmer: a 30 s movie, ruler every 10 s, window moved, marker at 9 s.
    {
        // Declared before the trimmer and so destroyed after it: the clip's folder is still there
        // for as long as the trimmer exists.
        vf::test::TempDir dir;
        vf::test::ClipOptions o;
        o.seconds = 30;
        o.width = 320;
        o.height = 180;
        // A low rate and no sound keep the clip quick to make: 30 s at 10 fps is 300 pictures.
        o.fps = 10;
        o.audio = false;
        const auto clip = vf::test::makeClip(dir / "clip.mp4", o);
        TrimmerView trimmer;
        trimmer.resize(375, 68);
        trimmer.setThemeColor(Qt::lightGray);
        trimmer.setAsset(vf::media::Asset::open(clip.string()));
        trimmer.setShowsRulerView(true);
        trimmer.setRulerLabelInterval(10);
        trimmer.setTrackerColor(Qt::white);
        trimmer.setThumbWidth(15);
        trimmer.show();
        trimmer.resetSubviews();
        // Thumbnails arrive while the event loop runs, so the loop below waits in 50 ms steps. The
        // 60 s limit keeps a thumbnail that never arrives from hanging the tool; the picture is
        // then saved with those that did load.
        QDeadlineTimer deadline(60000);
        while (trimmer.loadedThumbnailCount() < trimmer.thumbnailCount() && !deadline.hasExpired()) wait(50);
        trimmer.setScrollPosition(4);
        // Handles dragged in, as a person would.
        const auto dragBy = [&](QPointF from, double dx) {
            // A drag is a press at the start, a move to the full distance and a release there: for
            // dx = 46 the offsets are 0, 46 and 46. The release carries NoButton because Qt's
            // buttons value is the state after the event.
            for (auto [type, x] : {std::pair{QEvent::MouseButtonPress, 0.0}, std::pair{QEvent::MouseMove, dx},
                                   std::pair{QEvent::MouseButtonRelease, dx}}) {
                const QPointF at = from + QPointF(x, 0);
                QMouseEvent e(type, at, trimmer.mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
                // sendEvent delivers before it returns, so the event can live on the stack and the
                // trimmer has handled it by the next step.
                QApplication::sendEvent(&trimmer, &e);
            }
        };
        dragBy(trimmer.leftHandleRect().center(), 46);
        // The right handle's place is read after the left drag has been handled, so the drag
        // starts from where the handle is then. A negative distance moves it inwards.
        dragBy(trimmer.rightHandleRect().center(), -92);
        trimmer.seekToTime(9);
        save(trimmer, out, "trimmer_view.png");
    }
    // Pictures that could not be made are reported on stderr but do not change the exit code; the
    // one non-zero return here is for a missing argument.
    return 0;
}
