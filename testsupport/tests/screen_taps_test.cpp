// The tap helper against widgets whose stacking the test sets up: a tap reaches the control only
// where nothing that takes input lies over it, whatever that thing's opacity; a control beyond
// a strip's edge is scrolled to; and a covered control fails the test, naming what covers it,
// while the tap goes to the cover as a person's would.
#include "testsupport/screen_taps.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vf::test {
namespace {

// Counts the presses a widget receives.
class PressCounter : public QObject {
public:
    int presses = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress) ++presses;
        return false;
    }
};

struct Stage {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QPushButton* button = nullptr;
    QLabel* cover = nullptr;
    int clicks = 0;
    PressCounter coverPresses;

    Stage() {
        window->setObjectName("window");
        window->resize(200, 300);
        button = new QPushButton("Thank You", window.get());
        button->setObjectName("thankYou");
        button->setGeometry(50, 200, 100, 40);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
    }
    // A label laid over the lower part of the button, made after it and so stacked over it.
    void addCover(const std::function<void(QLabel*)>& style) {
        cover = new QLabel("Video saved successfully in Photos.", window.get());
        cover->setObjectName("toast");
        cover->setGeometry(0, 210, 200, 60);
        cover->installEventFilter(&coverPresses);
        style(cover);
    }
};

TEST(ScreenTapsTest, ATapReachesTheControlOnlyWhereNothingThatTakesInputLiesOverIt) {
    struct Case {
        const char* name;
        std::function<void(Stage&)> arrange;
        bool reaches;
    };
    const std::vector<Case> cases = {
        {"nothing over it", [](Stage&) {}, true},
        {"an opaque label over it", [](Stage& s) { s.addCover([](QLabel*) {}); }, false},
        {"a label faded to nothing over it",
         [](Stage& s) {
             s.addCover([](QLabel* l) {
                 auto* fade = new QGraphicsOpacityEffect(l);
                 fade->setOpacity(0.0);
                 l->setGraphicsEffect(fade);
             });
         },
         false},
        {"a label over it that lets the mouse through",
         [](Stage& s) { s.addCover([](QLabel* l) { l->setAttribute(Qt::WA_TransparentForMouseEvents); }); }, true},
        {"a hidden label over it", [](Stage& s) { s.addCover([](QLabel* l) { l->hide(); }); }, true},
        {"a label under it", [](Stage& s) { s.addCover([](QLabel* l) { l->lower(); }); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stage s;
        c.arrange(s);
        s.window->show();
        EXPECT_EQ(reachable(s.button), c.reaches);
        if (c.reaches) {
            EXPECT_TRUE(whatCovers(s.button).isEmpty()) << whatCovers(s.button).toStdString();
            EXPECT_TRUE(tap(s.button));
            EXPECT_EQ(s.clicks, 1);
            EXPECT_EQ(s.coverPresses.presses, 0);
        } else {
            EXPECT_TRUE(whatCovers(s.button).contains("QLabel toast")) << whatCovers(s.button).toStdString();
            EXPECT_NONFATAL_FAILURE(tap(s.button), "QPushButton thankYou \"Thank You\"");
            EXPECT_EQ(s.clicks, 0) << "the cover took the tap";
            EXPECT_EQ(s.coverPresses.presses, 1);
        }
    }
}

TEST(ScreenTapsTest, ATapShowsItsWindowFirstAndCountsEachTapOnce) {
    Stage s;
    ASSERT_FALSE(s.window->isVisible());
    EXPECT_FALSE(reachable(s.button));
    EXPECT_TRUE(whatCovers(s.button).contains("not shown")) << whatCovers(s.button).toStdString();
    EXPECT_TRUE(tap(s.button));
    EXPECT_TRUE(s.window->isVisible());
    // Taps in quick succession are taps, not a double click.
    EXPECT_TRUE(tap(s.button));
    EXPECT_TRUE(tap(s.button));
    EXPECT_EQ(s.clicks, 3);
}

TEST(ScreenTapsTest, AHiddenOrOutOfWindowControlFailsTheTestAndIsNotClicked) {
    struct Case {
        const char* name;
        std::function<void(Stage&)> arrange;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"hidden", [](Stage& s) { s.button->hide(); }, "hidden"},
        {"below the window", [](Stage& s) { s.button->move(50, 290); }, "outside the window"},
        {"in a parent that cuts it off",
         [](Stage& s) {
             auto* box = new QWidget(s.window.get());
             box->setObjectName("box");
             box->setGeometry(0, 0, 200, 210);
             s.button->setParent(box);
             s.button->setGeometry(50, 195, 100, 40);  // the lower part, with its centre, is cut
             s.button->show();
         },
         "reaches the bare window"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stage s;
        c.arrange(s);
        s.window->show();
        EXPECT_FALSE(reachable(s.button));
        EXPECT_TRUE(whatCovers(s.button).contains(c.says)) << whatCovers(s.button).toStdString();
        EXPECT_NONFATAL_FAILURE(tap(s.button), c.says);
        EXPECT_EQ(s.clicks, 0);
    }
}

// A control beyond the edge of a scrolling strip: the strip is swiped until it shows.
TEST(ScreenTapsTest, AControlBeyondAStripsEdgeIsScrolledToThenTapped) {
    QWidget window;
    window.resize(200, 300);
    auto* strip = new QScrollArea(&window);
    strip->setGeometry(0, 200, 200, 60);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    content->resize(800, 60);
    auto* far = new QPushButton("Text", content);
    far->setObjectName("textTool");
    far->setGeometry(700, 5, 60, 50);
    strip->setWidget(content);
    int clicks = 0;
    QObject::connect(far, &QPushButton::clicked, [&] { ++clicks; });
    window.show();
    EXPECT_FALSE(reachable(far)) << "out of the strip's view";
    EXPECT_TRUE(tap(far));
    EXPECT_EQ(clicks, 1);
    EXPECT_GT(strip->horizontalScrollBar()->value(), 0);
    EXPECT_TRUE(reachable(far));
}

// A panel sliding up from below the window: the tap waits for it to come to rest, as a person
// taps the button where it stops.
TEST(ScreenTapsTest, AControlOnAPanelThatSlidesInIsTappedWhereItComesToRest) {
    QWidget window;
    window.resize(200, 300);
    auto* panel = new QWidget(&window);
    panel->setGeometry(0, 300, 200, 100);
    auto* apply = new QPushButton("Apply", panel);
    apply->setGeometry(50, 30, 100, 40);
    int clicks = 0;
    QObject::connect(apply, &QPushButton::clicked, [&] { ++clicks; });
    window.show();
    auto* slide = new QPropertyAnimation(panel, "pos", panel);
    slide->setDuration(150);
    slide->setEndValue(QPoint(0, 200));
    slide->start();
    EXPECT_FALSE(reachable(apply)) << "still below the window";
    EXPECT_TRUE(tap(apply));
    EXPECT_EQ(slide->state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(panel->pos(), QPoint(0, 200));
    EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace vf::test

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
