// The editor's Text tool driven headless: the caption panel's grid in its three modes, caption
// stickers on the caption layer, free captions from the text entry screen, and the burn-in
// checked on the decoded movie.
#include "editor/edit_video_controller.h"

#include "app/app_delegate.h"
#include "platform/alert_controller.h"
#include "media/asset.h"
#include "platform/app_folders.h"
#include "platform/bundle.h"
#include "platform/button.h"
#include "platform/collection_view.h"
#include "platform/image_view.h"
#include "platform/progress_indicator.h"
#include "platform/sticker_view.h"
#include "platform/storyboard.h"
#include "platform/tests/ui_helpers.h"
#include "platform/view_tags.h"
#include "platform/window.h"
#include "stickers/register_screens.h"
#include "stickers/text_edit_controller.h"
#include "testsupport/qt_printers.h"
#include "testsupport/screen_taps.h"
#include "testsupport/test_support.h"
#include "testsupport/video_check.h"
#include "VideoResources/CustomFlowLayout/image_collection_view_cell.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include <cmath>

#include <gtest/gtest.h>

namespace vf::editor {
namespace {

namespace fs = std::filesystem;
using platform::test::settle;
using platform::test::waitUntil;

class StandInResult : public platform::ViewController {
    Q_OBJECT
    Q_PROPERTY(QUrl sharevideoURL MEMBER sharevideoURL)
public:
    QUrl sharevideoURL;
};

QUrl fileUrl(const fs::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); }
fs::path pathOf(const QUrl& u) { return fs::path(u.toLocalFile().toStdString()); }

// The caption stickers shown on `layer` (one being replaced is hidden at once, deleted later).
QList<platform::StickerView*> captionsOn(QWidget* layer) {
    QList<platform::StickerView*> out;
    for (auto* c : layer->findChildren<platform::StickerView*>(Qt::FindDirectChildrenOnly))
        if (!c->isHidden()) out << c;
    return out;
}

QLabel* labelOf(platform::StickerView* caption) {
    return caption && caption->contentView() ? caption->contentView()->findChild<QLabel*>() : nullptr;
}

// Opaque pixels' bounding box of `image` inside `area` (alpha above `minAlpha`).
QRect opaqueBox(const QImage& image, QRect area = {}, int minAlpha = 16) {
    if (area.isNull()) area = image.rect();
    area &= image.rect();
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qAlpha(image.pixel(x, y)) > minAlpha) box |= QRect(x, y, 1, 1);
    return box;
}

class CaptionsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        clips = new test::TempDir;
        test::ClipOptions o;
        o.seconds = 1;
        landscape = test::makeClip(*clips / "landscape.mp4", o);
        // Stored 320x240, shown a quarter turn round as a phone records upright: 240x320.
        portrait = test::makeClip(*clips / "portrait.mov", o);
        ASSERT_TRUE(test::setFirstTrackMatrix(portrait, 0, 1, -1, 0, 240, 0));
        ASSERT_FALSE(landscape.empty());
        // A tall phone-shaped movie in grey: the player shows it with bars at its sides, and
        // any colour in it after a burn-in is the caption's.
        o.width = 270;
        o.height = 480;
        o.extraOutputArgs = {"-vf", "hue=s=0"};
        tall = test::makeClip(*clips / "tall.mp4", o);
        ASSERT_FALSE(tall.empty());
    }
    static void TearDownTestSuite() { delete clips; }

    void SetUp() override {
        platform::Bundle::main().registerFonts();
        board.registerViewController("RateShareController", [] { return new StandInResult; });
        stickers::registerScreens(board);
        root = new platform::ViewController;
        window.setRootViewController(root);
        window.show();
        QFile::remove(platform::documentsPath("FinalVideo.mov"));
    }

    EditVideoController* open(const fs::path& movie) {
        auto* editor = new EditVideoController;
        editor->setStoryboard(&board);
        editor->setProperty("editurl", fileUrl(movie));
        root->presentViewController(editor, true);
        EXPECT_TRUE(waitUntil([&] { return editor->mainbuttontag == 10; }));
        return editor;
    }
    platform::Button* textTool(EditVideoController* e) {
        return qobject_cast<platform::Button*>(
            platform::viewWithTag(e->editscrollview->contentView(), EditVideoController::kTextToolTag));
    }
    platform::Button* panelButton(EditVideoController* e, int tag) {
        return qobject_cast<platform::Button*>(platform::viewWithTag(e->Stickertextview, tag));
    }
    // Opens the Text tool and waits until its panel is up.
    void openPanel(EditVideoController* e) {
        ASSERT_NE(textTool(e), nullptr);
        vf::test::tap(textTool(e));
        ASSERT_TRUE(waitUntil([&] { return e->Stickertextview->geometry().bottom() == e->editscrollview->y() - 1; }));
    }
    videoresources::ImageCollectionViewCell* cell(EditVideoController* e, int item) {
        e->stickertextcollection->scrollToItem(item);
        settle(20);
        return qobject_cast<videoresources::ImageCollectionViewCell*>(
            e->stickertextcollection->cellForItemAtIndexPath(item));
    }
    static QLabel* cellLabel(QWidget* c) { return c ? c->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly) : nullptr; }
    // Types `text` on the text entry screen the panel's "Aa" opens, and hands it back with Done.
    void typeCaption(EditVideoController* e, const QString& text) {
        vf::test::tap(e->freeTextButton);
        stickers::TextEditController* entry = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            entry = qobject_cast<stickers::TextEditController*>(e->presentedViewController());
            return entry && !entry->isBeingPresented();
        }));
        entry->texteditable->setPlainText(text);
        vf::test::tap(entry->doneButton);
        ASSERT_TRUE(waitUntil([&] { return e->presentedViewController() == nullptr; }));
    }
    bool renderEnds(EditVideoController* e) {
        return waitUntil([&] { return !e->isProgressIndicatorShown(); }, 120000);
    }

    static test::TempDir* clips;
    static fs::path landscape, portrait, tall;
    app::AppDelegate delegate;  // the sticker tag registry; outlives the screens
    platform::Storyboard board;
    platform::Window window;
    platform::ViewController* root = nullptr;
};
test::TempDir* CaptionsTest::clips = nullptr;
fs::path CaptionsTest::landscape, CaptionsTest::portrait, CaptionsTest::tall;

TEST_F(CaptionsTest, TextToolFollowsTheSixToolsAndOpensThePanelOnTheTemplates) {
    auto* e = open(landscape);
    platform::Button* tool = textTool(e);
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->geometry(), QRect(6 * 80 + 8, 4, 35, 35));
    EXPECT_FALSE(tool->image(platform::ControlState::Normal).isNull());
    EXPECT_EQ(e->editscrollview->contentSize().width(), 7 * 80);

    openPanel(e);
    EXPECT_EQ(e->stickerTextViewBottomConstraint.constant, 0);
    EXPECT_TRUE(e->showtextview->isVisible());
    EXPECT_FALSE(e->playerview->isVisible());
    EXPECT_EQ(e->mainbuttontag, 6);  // Done burns the captions in
    EXPECT_TRUE(e->isapplytext);
    EXPECT_FALSE(e->isapplyfont || e->isapplycolor);

    // Templates: one per frame picture, each framed text in IowanOldStyle-BoldItalic 18, red.
    ASSERT_EQ(e->templatetextarray.size(), 30);
    EXPECT_EQ(e->stickertextcollection->numberOfItems(), 30);
    const platform::Bundle& bundle = platform::Bundle::main();
    for (int item : {0, 29}) {
        SCOPED_TRACE(item);
        auto* c = cell(e, item);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->imageView()->image(), bundle.imageNamed(QStringLiteral("s_%1").arg(item + 1)));
        QLabel* label = cellLabel(c);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), e->templatetextarray[item]);
        EXPECT_EQ(QFontInfo(label->font()).family(), QFontInfo(bundle.fontNamed("IowanOldStyle-BoldItalic", 18)).family());
        EXPECT_EQ(label->font().pixelSize(), 18);
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::red));
        EXPECT_EQ(c->palette().color(QPalette::Window), QColor::fromRgbF(234.0f / 255, 234.0f / 255, 13.0f / 14));
        EXPECT_EQ(c->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
    }

    // A list longer than the frame pictures shows only as many templates as there are frames.
    QStringList many;
    for (int i = 0; i < 40; ++i) many << QStringLiteral("Greeting %1").arg(i);
    e->templatetextarray = many;
    e->stickertextcollection->reloadData();
    EXPECT_EQ(e->stickertextcollection->numberOfItems(), 30);
    auto* last = cell(e, 29);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(cellLabel(last)->text(), "Greeting 29");
    e->textGridDidSelectItem(35);  // past the frames: nothing happens
    EXPECT_TRUE(captionsOn(e->mergetextview).isEmpty());

    // Fonts: every family, "ABC" at 32 in that family.
    vf::test::tap(panelButton(e, 101));
    EXPECT_TRUE(e->isapplyfont);
    EXPECT_FALSE(e->isapplytext || e->isapplycolor);
    EXPECT_EQ(e->fontarray, QFontDatabase::families());
    EXPECT_EQ(e->stickertextcollection->numberOfItems(), e->fontarray.size());
    auto* first = cell(e, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(cellLabel(first)->text(), "ABC");
    EXPECT_EQ(cellLabel(first)->font().pixelSize(), 32);
    EXPECT_EQ(QFontInfo(cellLabel(first)->font()).family(), e->fontarray[0]);
    EXPECT_TRUE(first->imageView()->image().isNull());

    // Colours: 34 hues from 0 in steps of 0.03, cells filled with them and nothing else.
    vf::test::tap(panelButton(e, 102));
    EXPECT_TRUE(e->isapplycolor);
    ASSERT_EQ(e->colors.size(), 34);
    EXPECT_EQ(e->stickertextcollection->numberOfItems(), 34);
    EXPECT_NEAR(e->colors.first().hueF(), 0.0, 1e-3);
    EXPECT_NEAR(e->colors.last().hueF(), 0.99, 2e-3);
    for (const QColor& c : e->colors) {
        EXPECT_NEAR(c.saturationF(), 1.0, 1e-3);
        EXPECT_NEAR(c.valueF(), 1.0, 1e-3);
    }
    auto* swatch = cell(e, 10);
    ASSERT_NE(swatch, nullptr);
    EXPECT_EQ(swatch->palette().color(QPalette::Window), e->colors[10]);
    EXPECT_EQ(cellLabel(swatch), nullptr);
    EXPECT_TRUE(swatch->imageView()->image().isNull());

    // Close: the panel goes below the screen and stays there.
    vf::test::tap(e->textDownButton);
    ASSERT_TRUE(waitUntil([&] { return e->Stickertextview->y() >= e->height(); }, 4000));
    EXPECT_EQ(e->stickerTextViewBottomConstraint.constant, EditVideoController::kTextPanelClosedConstant);
}

// Every template's words stand inside the frame picture placed on the movie: each word fits
// the frame's inner part across and the wrapped words fit it down ("Make a wish" no wider than
// its round frame).
TEST_F(CaptionsTest, EveryTemplatesWordsFitInsideItsFrame) {
    auto* e = open(landscape);
    openPanel(e);
    const int templates = e->textGridNumberOfItems();
    ASSERT_GT(templates, 0);
    const auto fitsInside = [](const QLabel* label, QSize frame) {
        const QRect r = label->contentsRect().translated(label->pos());
        if (!QRect(QPoint(0, 0), frame).adjusted(int(frame.width() * 0.1), int(frame.height() * 0.1),
                                                 -int(frame.width() * 0.1), -int(frame.height() * 0.1))
                 .contains(r))
            return ::testing::AssertionFailure() << "the words reach the frame's edge";
        const QFontMetrics metrics(label->font());
        for (const QString& word : label->text().split(' ', Qt::SkipEmptyParts))
            if (metrics.horizontalAdvance(word) > r.width())
                return ::testing::AssertionFailure() << word.toStdString() << " is wider than the frame's inside";
        if (metrics.boundingRect(QRect(0, 0, r.width(), 100000), Qt::TextWordWrap | Qt::AlignCenter, label->text()).height() >
            r.height())
            return ::testing::AssertionFailure() << "the words run past the frame's inside";
        return ::testing::AssertionSuccess();
    };
    for (int item = 0; item < templates; ++item) {
        SCOPED_TRACE(e->templatetextarray.value(item).toStdString());
        e->stickertextcollection->selectItemAtIndexPath(item);
        ASSERT_TRUE(e->tViewhobbies);
        EXPECT_EQ(e->tViewhobbies->text(), e->templatetextarray.value(item));
        EXPECT_TRUE(fitsInside(e->tViewhobbies, e->tViewhobbies->parentWidget()->size()));
    }
}

TEST_F(CaptionsTest, EachChoiceRebuildsTheOneCaptionOnTheLayer) {
    auto* e = open(landscape);
    openPanel(e);
    const platform::Bundle& bundle = platform::Bundle::main();
    const QString iowan = QFontInfo(bundle.fontNamed("IowanOldStyle-BoldItalic", 21)).family();
    const QString fallback = QFontInfo(QApplication::font()).family();
    ASSERT_NE(iowan, fallback);

    // Two templates in a row: only the second stays, with the next tag.
    vf::test::tap(cell(e, 0));
    ASSERT_EQ(captionsOn(e->mergetextview).size(), 1);
    platform::StickerView* firstCaption = captionsOn(e->mergetextview).first();
    EXPECT_EQ(platform::viewTag(firstCaption), 1700);
    vf::test::tap(cell(e, 1));
    auto captions = captionsOn(e->mergetextview);
    ASSERT_EQ(captions.size(), 1);
    platform::StickerView* caption = captions.first();
    EXPECT_EQ(platform::viewTag(caption), 1701);
    EXPECT_EQ(delegate.stickertagarray, (QList<qint32>{1700, 1701}));
    EXPECT_EQ(e->currentstickerTag, 1702);
    EXPECT_EQ(e->imagestr, "s_2");
    EXPECT_EQ(e->templatestr, e->templatetextarray[1]);
    EXPECT_EQ(caption->boundsSize(), QSizeF(140, 140));
    EXPECT_EQ(caption->centerPoint(), QRectF(e->mergetextview->rect()).center());
    EXPECT_TRUE(caption->isShowingEditingHandles());
    EXPECT_FALSE(caption->preventsPositionOutsideSuperview());
    EXPECT_FALSE(caption->translucencySticker());
    EXPECT_EQ(labelOf(caption)->text(), e->templatetextarray[1]);
    EXPECT_EQ(labelOf(caption)->palette().color(QPalette::WindowText), QColor(Qt::red));
    auto* frame = caption->contentView()->findChild<platform::ImageView*>();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->image(), bundle.imageNamed("s_2"));
    EXPECT_EQ(platform::viewTag(frame), 1701);

    // A font or a colour redraws the last template at 21; one resets the other.
    struct Case {
        int modeTag;
        QString fontName;  // fonts mode: the family put first in the list
        int item;
        QString family;
        QColor colour;
    };
    e->colors.clear();
    const Case cases[] = {
        {101, iowan, 0, iowan, Qt::red},
        {101, QStringLiteral("No Such Font Family"), 0, fallback, Qt::red},  // no font: the default one
        {102, QString(), 5, iowan, QColor()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fontName.toStdString() + " " + std::to_string(c.modeTag));
        vf::test::tap(panelButton(e, c.modeTag));
        if (c.modeTag == 101) e->fontarray.prepend(c.fontName);
        e->textGridDidSelectItem(c.item);
        captions = captionsOn(e->mergetextview);
        ASSERT_EQ(captions.size(), 1);
        QLabel* label = labelOf(captions.first());
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), e->templatetextarray[1]);
        EXPECT_EQ(QFontInfo(label->font()).family(), c.family);
        EXPECT_EQ(label->font().pixelSize(), 21);
        const QColor expected = c.colour.isValid() ? c.colour : e->colors[c.item];
        EXPECT_EQ(label->palette().color(QPalette::WindowText), expected);
        EXPECT_EQ(captions.first()->contentView()->findChild<platform::ImageView*>()->image(), bundle.imageNamed("s_2"));
    }

    // One tap shows the handles without the custom one; two taps hide them.
    caption = captionsOn(e->mergetextview).first();
    caption->setDoubleTapInterval(150);
    const QPoint middle = caption->mapFromFrame(QPointF(70, 70)).toPoint();
    caption->hideEditingHandles();
    vf::test::tapAt(caption, middle);
    ASSERT_TRUE(waitUntil([&] { return caption->isShowingEditingHandles(); }));
    EXPECT_FALSE(caption->isShowingCustomHandle());
    vf::test::tapAt(caption, middle);
    vf::test::tapAt(caption, middle);
    ASSERT_TRUE(waitUntil([&] { return !caption->isShowingEditingHandles(); }));
    settle(250);
    EXPECT_FALSE(caption->isShowingEditingHandles());
    EXPECT_EQ(e->userResizableView1, caption);
}

// The first and last rows of ink (alpha > 0) in `image`'s columns: for the right-to-left test,
// where the letter that reaches highest stands.
int columnOfHighestInk(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 128) return x;
    return -1;
}

TEST_F(CaptionsTest, FreeCaptionIsMeasuredPlacedOnThePlayerAndDrawnInItsScriptsDirection) {
    auto* e = open(landscape);
    const QString text = QStringLiteral("Happy day\nwith a second line");
    const QSizeF measured = e->calculateHeightForString(text);
    QFont system = QApplication::font();
    system.setPixelSize(17);
    const QRectF box = QFontMetricsF(system).boundingRect(QRectF(0, 0, 320, 1e7), Qt::TextWordWrap, text);
    EXPECT_EQ(measured, QSizeF(box.width(), box.height() + 5));

    e->gettext(text);
    auto captions = captionsOn(e->playerview);
    ASSERT_EQ(captions.size(), 1);
    platform::StickerView* caption = captions.first();
    EXPECT_EQ(e->gripFrame2, QRectF(0, e->playerview->height() * 0.5 - measured.height(), measured.width(),
                                    measured.height() * 1.5));
    // The frame holds the 20-point text inside the sticker's margins.
    EXPECT_EQ(caption->centerPoint().y(), e->gripFrame2.center().y());
    QLabel* label = labelOf(caption);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), text);
    EXPECT_EQ(QFontInfo(label->font()).family(),
              QFontInfo(platform::Bundle::main().fontNamed("IowanOldStyle-BoldItalic", 20)).family());
    EXPECT_EQ(label->font().pixelSize(), 20);
    EXPECT_GE(label->width(), QFontMetricsF(label->font()).boundingRect(QRectF(0, 0, 320, 1e7), Qt::TextWordWrap, text).width());
    EXPECT_FALSE(caption->isShowingEditingHandles());
    EXPECT_EQ(delegate.stickertagarray, (QList<qint32>{1700}));
    EXPECT_EQ(e->pendingText, text);

    // Markup is shown as typed; nothing typed changes nothing.
    e->gettext(QStringLiteral("<b>1 < 2</b>"));
    captions = captionsOn(e->playerview);
    ASSERT_EQ(captions.size(), 1);  // the caption being edited gives way to the new one
    EXPECT_EQ(labelOf(captions.first())->text(), "<b>1 < 2</b>");
    EXPECT_EQ(labelOf(captions.first())->textFormat(), Qt::PlainText);
    e->gettext(QStringLiteral("  \n "));
    EXPECT_EQ(captionsOn(e->playerview).size(), 1);
    EXPECT_EQ(e->currentstickerTag, 1702);

    // Hebrew runs right to left: lamed, the letter that rises highest, is drawn on the right
    // when it comes first, and on the left when it comes last.
    struct Case {
        QString text;
        bool highestOnTheRight;
    };
    const Case cases[] = {{QStringLiteral("\u05DC\u05D0"), true}, {QStringLiteral("\u05D0\u05DC"), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.highestOnTheRight);
        e->gettext(c.text);
        platform::StickerView* hebrew = captionsOn(e->playerview).first();
        QLabel* l = labelOf(hebrew);
        ASSERT_EQ(l->text(), c.text);
        const QImage picture = platform::takeSnapshotOfView(hebrew);
        const QRect ink = opaqueBox(picture, {}, 128);
        ASSERT_TRUE(ink.isValid());
        ASSERT_GT(ink.width(), 10);
        const int x = columnOfHighestInk(picture);
        if (c.highestOnTheRight) EXPECT_GT(x, ink.center().x());
        else EXPECT_LT(x, ink.center().x());
    }
}

TEST_F(CaptionsTest, TextEntryScreenHandsItsTextToThePlayer) {
    auto* e = open(landscape);
    openPanel(e);
    e->pendingText = QStringLiteral("Hello");
    vf::test::tap(e->freeTextButton);
    stickers::TextEditController* entry = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        entry = qobject_cast<stickers::TextEditController*>(e->presentedViewController());
        return entry && !entry->isBeingPresented();
    }));
    EXPECT_EQ(entry->texteditable->toPlainText(), "Hello");
    entry->texteditable->insertPlainText(QStringLiteral(" there \U0001F382"));
    vf::test::tap(entry->doneButton);
    ASSERT_TRUE(waitUntil([&] { return e->presentedViewController() == nullptr; }));
    auto captions = captionsOn(e->playerview);
    ASSERT_EQ(captions.size(), 1);
    EXPECT_EQ(labelOf(captions.first())->text(), QStringLiteral("Hello there \U0001F382"));
    EXPECT_TRUE(e->playerview->isVisible());  // the caption is where the user looks
}

TEST_F(CaptionsTest, BurnInShowsOnlyTheLastTemplateWhereItWasPlacedKeepsTheSoundThenAFreeCaptionOnTop) {
    auto* e = open(landscape);
    openPanel(e);
    // The caption layer has the movie's shape, fitted in the preview.
    const QSizeF layer = e->mergetextview->size();
    EXPECT_NEAR(layer.width() / layer.height(), 320.0 / 240.0, 0.01);

    // A first template moved to the top left, then a second one moved to the top right.
    vf::test::tap(cell(e, 0));
    captionsOn(e->mergetextview).first()->setCenterPoint(QPointF(layer.width() * 0.25, layer.height() * 0.3));
    vf::test::tap(cell(e, 1));
    platform::StickerView* caption = captionsOn(e->mergetextview).first();
    caption->setCenterPoint(QPointF(layer.width() * 0.72, layer.height() * 0.3));
    ASSERT_TRUE(caption->isShowingEditingHandles());
    const QImage withHandles = platform::takeSnapshotOfView(e->mergetextview);

    vf::test::tap(panelButton(e, 103));
    auto* hud = platform::ProgressIndicator::indicatorFor(e);
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud->labelText(), "Please Wait...");
    EXPECT_EQ(hud->minSize(), QSize(150, 100));
    EXPECT_EQ(e->stickerTextViewBottomConstraint.constant, EditVideoController::kTextPanelClosedConstant);

    // The overlay: the movie's size, no handles, nothing where the first template was.
    const QImage overlay = e->saveimage;
    ASSERT_EQ(overlay.size(), QSize(320, 240));
    const double s = 320.0 / layer.width();
    const QRect firstArea = QRectF(layer.width() * 0.25 * s - 40, layer.height() * 0.3 * s - 40, 80, 80).toRect();
    EXPECT_FALSE(opaqueBox(overlay, firstArea).isValid());
    // The delete control (red) drew on the layer with handles, not in the overlay.
    const QRectF control(caption->mapFromFrame(caption->deleteControlRect().topLeft()) + caption->pos(),
                         QSizeF(36, 36));
    auto redPixels = [](const QImage& image, QRect area) {
        int n = 0;
        area &= image.rect();
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = QColor::fromRgba(image.pixel(x, y));
                if (c.alpha() > 200 && std::abs(c.red() - 220) < 20 && std::abs(c.green() - 53) < 20 &&
                    std::abs(c.blue() - 69) < 20)
                    ++n;
            }
        return n;
    };
    EXPECT_GT(redPixels(withHandles.scaled(layer.toSize()), control.toRect()), 100);
    const QRectF controlInOverlay(control.topLeft() * s, control.size() * s);
    EXPECT_LT(redPixels(overlay, controlInOverlay.toRect()), 5);
    // The caption keeps its square shape in the movie's picture.
    const QRect template2 = opaqueBox(overlay, QRectF((layer.width() * 0.72 - 70) * s, (layer.height() * 0.3 - 70) * s,
                                                      140 * s, 140 * s).toRect());
    ASSERT_TRUE(template2.isValid());
    EXPECT_NEAR(double(template2.width()) / template2.height(), 1.0, 0.12);
    EXPECT_NEAR(template2.center().x(), layer.width() * 0.72 * s, 4);
    EXPECT_NEAR(template2.center().y(), layer.height() * 0.3 * s, 4);

    ASSERT_TRUE(renderEnds(e));
    const QUrl final = QUrl::fromLocalFile(platform::documentsPath("FinalVideo.mov"));
    ASSERT_EQ(e->myurl, final);
    EXPECT_EQ(e->demoUrl, final);
    EXPECT_TRUE(e->playerview->isVisible());
    EXPECT_FALSE(e->showtextview->isVisible());
    EXPECT_TRUE(captionsOn(e->mergetextview).isEmpty());  // they are in the movie now
    EXPECT_EQ(e->presentedViewController(), nullptr);     // no alert

    auto hasSound = [](const QUrl& url) {
        auto movie = media::Asset::assetWithURL(url);
        return movie && movie->isReadable() && movie->tracksWithMediaType(media::MediaType::Audio).size() == 1u &&
               std::abs(movie->duration().seconds() - 1.0) < 0.1;
    };
    EXPECT_TRUE(hasSound(final));

    // The picture changed where the caption is and nowhere else.
    const fs::path once = *clips / "once.mov";
    fs::copy_file(pathOf(final), once, fs::copy_options::overwrite_existing);
    const auto src = test::decodeFrames(landscape);
    auto out = test::decodeFrames(once);
    ASSERT_EQ(out.width, 320);
    ASSERT_EQ(out.height, 240);
    ASSERT_GT(out.frames.size(), 12u);
    const size_t f = 12;
    auto meanDifference = [&](const test::DecodedVideo& a, const test::DecodedVideo& b, QRect area) {
        double sum = 0;
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); y += 2)
            for (int x = area.left(); x <= area.right(); x += 2, ++n) {
                const auto p = a.pixel(f, x, y), q = b.pixel(f, x, y);
                sum += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
            }
        return n ? sum / n : 0.0;
    };
    const QRect inside = template2.adjusted(10, 10, -10, -10);
    const QRect away(4, 170, 60, 60);  // bottom left, away from every caption
    EXPECT_GT(meanDifference(out, src, inside), 60.0);
    EXPECT_LT(meanDifference(out, src, firstArea), 12.0);
    EXPECT_LT(meanDifference(out, src, away), 12.0);

    // A free caption on the player, low in the picture, burnt into the captioned movie itself
    // (the Text panel, which closed with the burn-in, opened again for it).
    openPanel(e);
    e->gettext(QStringLiteral("Cheers"));
    platform::StickerView* free = captionsOn(e->playerview).first();
    const QSize player = e->playerview->size();
    const QSizeF shown = QSizeF(320, 240).scaled(QSizeF(player), Qt::KeepAspectRatio);
    const QPointF shownOrigin((player.width() - shown.width()) / 2, (player.height() - shown.height()) / 2);
    free->setCenterPoint(shownOrigin + QPointF(shown.width() * 0.5, shown.height() * 0.8));
    vf::test::tap(panelButton(e, 103));
    ASSERT_TRUE(e->isProgressIndicatorShown());
    const QRect freeArea = opaqueBox(e->saveimage, {}, 128);
    ASSERT_TRUE(freeArea.isValid());
    EXPECT_NEAR(freeArea.center().x(), 160, 6);
    EXPECT_NEAR(freeArea.center().y(), 240 * 0.8, 6);
    ASSERT_TRUE(renderEnds(e));
    ASSERT_EQ(e->myurl, final);
    EXPECT_TRUE(captionsOn(e->playerview).isEmpty());
    EXPECT_TRUE(hasSound(final));
    const auto twice = test::decodeFrames(pathOf(final));
    ASSERT_GT(twice.frames.size(), 12u);
    EXPECT_GT(meanDifference(twice, out, freeArea), 25.0);
    EXPECT_GT(meanDifference(twice, src, inside), 60.0);  // the first caption is still there
    EXPECT_LT(meanDifference(twice, out, away), 12.0);
}

TEST_F(CaptionsTest, PortraitMovieCaptionKeepsItsShapeAndDoneBurnsItInUpright) {
    auto* e = open(portrait);
    openPanel(e);
    const QSizeF layer = e->mergetextview->size();
    EXPECT_NEAR(layer.width() / layer.height(), 240.0 / 320.0, 0.01);
    EXPECT_EQ(e->showtextimageview->geometry(), e->mergetextview->geometry());
    vf::test::tap(cell(e, 3));
    vf::test::tap(e->doneButton);
    ASSERT_EQ(e->saveimage.size(), QSize(240, 320));
    const QRect box = opaqueBox(e->saveimage);
    ASSERT_TRUE(box.isValid());
    EXPECT_NEAR(double(box.width()) / box.height(), 1.0, 0.12);
    EXPECT_NEAR(box.center().x(), 120, 6);
    EXPECT_NEAR(box.center().y(), 160, 6);
    ASSERT_TRUE(renderEnds(e));
    const QUrl final = QUrl::fromLocalFile(platform::documentsPath("FinalVideo.mov"));
    ASSERT_EQ(e->myurl, final);
    EXPECT_EQ(test::displayRotation(pathOf(final)), 0);
    const auto out = test::decodeFrames(pathOf(final));
    EXPECT_EQ(out.width, 240);
    EXPECT_EQ(out.height, 320);
}

TEST_F(CaptionsTest, ApplyOnAMovieThatCannotBeOpenedSaysSoAndKeepsTheCaption) {
    test::TempDir dir;
    const fs::path movie = dir / "gone.mp4";
    fs::copy_file(landscape, movie);
    auto* e = open(movie);
    openPanel(e);
    vf::test::tap(cell(e, 0));
    fs::remove(movie);
    vf::test::tap(panelButton(e, 103));
    EXPECT_FALSE(e->isProgressIndicatorShown());
    auto* alert = qobject_cast<platform::AlertController*>(e->presentedViewController());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Error");
    EXPECT_EQ(alert->message(), "Please Load a Video Asset First");
    EXPECT_EQ(captionsOn(e->mergetextview).size(), 1);
    EXPECT_EQ(e->myurl, fileUrl(movie));
}

TEST_F(CaptionsTest, DoneWithNoCaptionRendersNothing) {
    auto* e = open(landscape);
    openPanel(e);
    vf::test::tap(e->doneButton);
    EXPECT_FALSE(e->isProgressIndicatorShown());
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<StandInResult*>(e->presentedViewController()) != nullptr; }));
    EXPECT_EQ(qobject_cast<StandInResult*>(e->presentedViewController())->sharevideoURL, fileUrl(landscape));
    EXPECT_FALSE(QFile::exists(platform::documentsPath("FinalVideo.mov")));
}

// Where the player shows a picture of `size`: fitted in the middle of the player view.
QRectF shownPicture(QWidget* player, QSizeF size) {
    const QSizeF fitted = size.scaled(QSizeF(player->size()), Qt::KeepAspectRatio);
    return QRectF(QPointF((player->width() - fitted.width()) / 2, (player->height() - fitted.height()) / 2), fitted);
}

// The pixels of frame `f` that a burn-in changed (summed RGB difference above `threshold`).
QRect changedBox(const test::DecodedVideo& out, const test::DecodedVideo& src, size_t f, int threshold = 90) {
    QRect box;
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            const auto p = out.pixel(f, x, y), q = src.pixel(f, x, y);
            if (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > threshold) box |= QRect(x, y, 1, 1);
        }
    return box;
}

// A caption typed with an emoji on a tall movie, then given a colour, is burnt in whole: all
// of it on the picture where its selection box stood, the typed text kept, the emoji in colour.
TEST_F(CaptionsTest, TypedCaptionWithAnEmojiIsBurntInWholeWhereItStoodAndInColour) {
    auto* e = open(tall);
    openPanel(e);
    const QString text = QStringLiteral("Hello Zo\u00EB! Test \U0001F600");
    typeCaption(e, text);
    ASSERT_EQ(captionsOn(e->playerview).size(), 1);

    // A colour chosen afterwards redraws the typed text in it.
    vf::test::tap(panelButton(e, 102));
    const int blue = 22;  // hue 0.66
    vf::test::tap(cell(e, blue));
    auto captions = captionsOn(e->playerview);
    ASSERT_EQ(captions.size(), 1);
    EXPECT_TRUE(captionsOn(e->mergetextview).isEmpty());
    platform::StickerView* caption = captions.first();
    QLabel* label = labelOf(caption);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), text);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), e->colors[blue]);
    EXPECT_TRUE(e->playerview->isVisible());

    // The selection box stands on the picture, and the text's ink lies inside it, whole.
    const QRectF picture = shownPicture(e->playerview, QSizeF(270, 480));
    ASSERT_GT(picture.left(), 10);  // bars at the sides
    const double inset = platform::StickerView::kContentInset;
    const QRectF selection(caption->centerPoint() - QPointF(caption->boundsSize().width() / 2 - inset,
                                                            caption->boundsSize().height() / 2 - inset),
                           caption->boundsSize() - QSizeF(2 * inset, 2 * inset));
    EXPECT_TRUE(picture.contains(selection)) << ::testing::PrintToString(selection);
    const QRect inkInCaption = opaqueBox(platform::takeSnapshotOfView(caption), {}, 64);
    ASSERT_TRUE(inkInCaption.isValid());
    const QRectF ink = QRectF(inkInCaption).translated(caption->pos());
    EXPECT_TRUE(selection.adjusted(-1, -1, 1, 1).contains(ink)) << ::testing::PrintToString(ink);
    EXPECT_GT(ink.width(), QFontMetricsF(label->font()).horizontalAdvance(text) * 0.9);
    // Its corner controls, once shown, leave the text uncovered.
    caption->showEditingHandles();
    for (const QRectF& control : {caption->deleteControlRect(), caption->resizeControlRect(), caption->customControlRect()}) {
        const QRectF shownAt(caption->mapFromFrame(control.topLeft()) + caption->pos(), control.size());
        EXPECT_FALSE(shownAt.intersects(ink)) << ::testing::PrintToString(shownAt);
    }
    caption->hideEditingHandles();

    vf::test::tap(panelButton(e, 103));
    ASSERT_TRUE(renderEnds(e));
    const QUrl final = QUrl::fromLocalFile(platform::documentsPath("FinalVideo.mov"));
    ASSERT_EQ(e->myurl, final);
    EXPECT_EQ(e->presentedViewController(), nullptr);  // no alert
    EXPECT_TRUE(captionsOn(e->playerview).isEmpty());
    auto movie = media::Asset::assetWithURL(final);
    ASSERT_TRUE(movie && movie->isReadable());
    EXPECT_EQ(movie->tracksWithMediaType(media::MediaType::Audio).size(), 1u);
    EXPECT_NEAR(movie->duration().seconds(), 1.0, 0.1);

    // The changed pixels are the caption's ink, mapped from the player onto the movie's picture,
    // with room to spare at the picture's edges.
    const auto src = test::decodeFrames(tall);
    const auto out = test::decodeFrames(pathOf(final));
    ASSERT_EQ(out.width, 270);
    ASSERT_EQ(out.height, 480);
    const size_t f = 12;
    ASSERT_GT(std::min(out.frames.size(), src.frames.size()), f);
    const QRect changed = changedBox(out, src, f);
    ASSERT_TRUE(changed.isValid());
    EXPECT_TRUE(QRect(4, 4, 270 - 8, 480 - 8).contains(changed)) << ::testing::PrintToString(changed);
    const double scale = 270.0 / picture.width();
    const QRectF inkInMovie((ink.topLeft() - picture.topLeft()) * scale, ink.size() * scale);
    const QRectF selectionInMovie((selection.topLeft() - picture.topLeft()) * scale, selection.size() * scale);
    EXPECT_TRUE(selectionInMovie.adjusted(-2, -2, 2, 2).contains(QRectF(changed))) << ::testing::PrintToString(selectionInMovie);
    EXPECT_NEAR(changed.left(), inkInMovie.left(), 3);
    EXPECT_NEAR(changed.right() + 1, inkInMovie.right(), 3);

    // The text in its blue, the emoji (last, on the right) in its yellow: colours the grey
    // movie has nowhere.
    int bluePixels = 0, yellowPixels = 0;
    double yellowX = 0;
    for (int y = changed.top(); y <= changed.bottom(); ++y)
        for (int x = changed.left(); x <= changed.right(); ++x) {
            const auto p = out.pixel(f, x, y);
            if (p.b > p.r + 80 && p.b > p.g + 40) ++bluePixels;
            if (p.r > 150 && p.g > 120 && p.r - p.b > 90 && p.g - p.b > 60) {
                ++yellowPixels;
                yellowX += x;
            }
        }
    EXPECT_GT(bluePixels, 100);
    ASSERT_GT(yellowPixels, 20);
    EXPECT_GT(yellowX / yellowPixels, changed.left() + changed.width() * 0.8);
}

// Closing the panel drops a caption that was placed and not applied, whichever kind: the
// movie plays again, and the next Done burns nothing in.
TEST_F(CaptionsTest, CloseDropsTheUnappliedCaptionAndDoneThenBurnsNothing) {
    struct Case {
        const char* what;
        bool typed;
    };
    for (const Case c : {Case{"template", false}, Case{"typed", true}}) {
        SCOPED_TRACE(c.what);
        auto* e = open(landscape);
        openPanel(e);
        if (c.typed) typeCaption(e, QStringLiteral("Bye \U0001F44B"));
        else vf::test::tap(cell(e, 2));
        ASSERT_EQ(captionsOn(e->mergetextview).size() + captionsOn(e->playerview).size(), 1);
        vf::test::tap(e->textDownButton);
        EXPECT_TRUE(captionsOn(e->mergetextview).isEmpty());
        EXPECT_TRUE(captionsOn(e->playerview).isEmpty());
        EXPECT_TRUE(e->playerview->isVisible());
        EXPECT_FALSE(e->showtextview->isVisible());
        vf::test::tap(e->doneButton);
        EXPECT_FALSE(e->isProgressIndicatorShown());
        ASSERT_TRUE(waitUntil([&] { return qobject_cast<StandInResult*>(e->presentedViewController()) != nullptr; }));
        EXPECT_EQ(qobject_cast<StandInResult*>(e->presentedViewController())->sharevideoURL, fileUrl(landscape));
        EXPECT_FALSE(QFile::exists(platform::documentsPath("FinalVideo.mov")));
        root->dismissViewControllerAnimated(false);
        ASSERT_TRUE(waitUntil([&] { return root->presentedViewController() == nullptr; }));
    }
}

// With the Text panel still open after a visit to the text entry screen, the caption the user
// sees is pending: the general Done burns it in before the result screen, as Apply would.
TEST_F(CaptionsTest, DoneAfterTheTextEntryScreenBurnsInThePendingCaption) {
    struct Case {
        const char* what;
        bool typed;  // typed there, or a template placed and the screen left with Back
    };
    for (const Case c : {Case{"typed", true}, Case{"template, then Back", false}}) {
        SCOPED_TRACE(c.what);
        QFile::remove(platform::documentsPath("FinalVideo.mov"));
        auto* e = open(tall);
        openPanel(e);
        if (c.typed) {
            typeCaption(e, QStringLiteral("Pending"));
        } else {
            e->stickertextcollection->selectItemAtIndexPath(0);
            ASSERT_TRUE(vf::test::tap(e->freeTextButton));
            stickers::TextEditController* entry = nullptr;
            ASSERT_TRUE(waitUntil([&] {
                entry = qobject_cast<stickers::TextEditController*>(e->presentedViewController());
                return entry && !entry->isBeingPresented();
            }));
            ASSERT_TRUE(vf::test::tap(entry->backButton));
            ASSERT_TRUE(waitUntil([&] { return e->presentedViewController() == nullptr; }));
        }
        ASSERT_EQ(captionsOn(e->mergetextview).size() + captionsOn(e->playerview).size(), 1);
        ASSERT_TRUE(waitUntil([&] { return e->mainbuttontag == 6; }));  // back on screen

        ASSERT_TRUE(vf::test::tap(e->doneButton));
        ASSERT_TRUE(waitUntil([&] { return qobject_cast<StandInResult*>(e->presentedViewController()) != nullptr; },
                              120000));
        const QUrl final = QUrl::fromLocalFile(platform::documentsPath("FinalVideo.mov"));
        EXPECT_EQ(qobject_cast<StandInResult*>(e->presentedViewController())->sharevideoURL, final);
        const auto src = test::decodeFrames(tall);
        const auto out = test::decodeFrames(pathOf(final));
        ASSERT_EQ(out.width, 270);
        ASSERT_EQ(out.height, 480);
        ASSERT_GT(std::min(out.frames.size(), src.frames.size()), 12u);
        EXPECT_TRUE(changedBox(out, src, 12).isValid());  // the caption is in the movie
        root->dismissViewControllerAnimated(false);
        ASSERT_TRUE(waitUntil([&] { return root->presentedViewController() == nullptr; }));
    }
}

TEST_F(CaptionsTest, ApplyWithNothingPlacedSaysSoAndShowsThePlayer) {
    auto* e = open(landscape);
    openPanel(e);
    ASSERT_TRUE(e->showtextview->isVisible());
    vf::test::tap(panelButton(e, 103));
    EXPECT_FALSE(e->isProgressIndicatorShown());
    auto* alert = qobject_cast<platform::AlertController*>(e->presentedViewController());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Nothing to apply");
    EXPECT_TRUE(e->playerview->isVisible());
    EXPECT_FALSE(e->showtextview->isVisible());
    EXPECT_EQ(e->stickerTextViewBottomConstraint.constant, EditVideoController::kTextPanelClosedConstant);
    EXPECT_EQ(e->myurl, fileUrl(landscape));
    EXPECT_FALSE(QFile::exists(platform::documentsPath("FinalVideo.mov")));
}

// A song put under the movie while a caption waits on the caption layer: the merged movie
// plays, and the caption, placed over the old one, is gone (nothing burnt in).
TEST_F(CaptionsTest, MusicMergeClearsTheCaptionLayer) {
    auto* e = open(landscape);
    openPanel(e);
    vf::test::tap(cell(e, 0));
    ASSERT_EQ(captionsOn(e->mergetextview).size(), 1);
    e->mergeAudio(fileUrl(tall), e->myurl);
    ASSERT_TRUE(renderEnds(e));
    const QUrl final = QUrl::fromLocalFile(platform::documentsPath("FinalVideo.mov"));
    ASSERT_EQ(e->myurl, final);
    EXPECT_TRUE(captionsOn(e->mergetextview).isEmpty());
    EXPECT_TRUE(e->userResizableView1.isNull());
    EXPECT_TRUE(e->playerview->isVisible());
    EXPECT_FALSE(e->showtextview->isVisible());
    auto movie = media::Asset::assetWithURL(final);
    ASSERT_TRUE(movie && movie->isReadable());
    EXPECT_EQ(movie->tracksWithMediaType(media::MediaType::Audio).size(), 1u);
    const auto src = test::decodeFrames(landscape);
    const auto out = test::decodeFrames(pathOf(final));
    ASSERT_EQ(out.width, 320);
    ASSERT_EQ(out.height, 240);
    ASSERT_GT(std::min(out.frames.size(), src.frames.size()), 12u);
    EXPECT_FALSE(changedBox(out, src, 12).isValid());
}

}  // namespace
}  // namespace vf::editor

#include "captions_test.moc"
