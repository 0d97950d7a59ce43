// The window's keyboard and what screen readers hear: Tab order and the focus ring, Escape on
// an alert, keys routed to the screen on top only, the arrows in a grid, the progress
// indicator's value and the announcements of alerts.
#include "platform/accessibility.h"
#include "platform/alert_controller.h"
#include "platform/button.h"
#include "platform/collection_view.h"
#include "platform/key_commands.h"
#include "platform/progress_indicator.h"
#include "platform/sticker_view.h"
#include "platform/tests/key_helpers.h"
#include "platform/tests/ui_helpers.h"
#include "platform/view_controller.h"
#include "platform/window.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleValueInterface>

#include <cmath>

#include <gtest/gtest.h>

namespace vf::platform {
namespace {

using test::settle;
using test::typeKey;
using test::waitUntil;

// Types keys into a shown Window and checks which control or screen receives them and what
// accessibility clients are told. The fixture installs listen as the observer before it builds the
// window; events then gather in the list behind heard(), which the tests read. Each test puts
// controls on root, types, and looks at the focus, at counters or at that list. Presenting and
// closing take turns of the event loop, hence settle and waitUntil between the steps.
struct HeardEvent {
    QAccessible::Event type;
    QObject* object;
    QVariant value;
};
// One list shared by listen, which as a plain function can capture nothing, and the tests. It
// outlives each test, so it has to be emptied before use.
QList<HeardEvent>& heard() {
    static QList<HeardEvent> events;
    return events;
}
// The value is copied out so that it can be read after the callback has returned. Only
// ValueChanged events may be cast to the value event class. The object pointer is kept for
// comparing and may outlive its object, so do not follow it.
void listen(QAccessibleEvent* event) {
    QVariant value;
    if (event->type() == QAccessible::ValueChanged) value = static_cast<QAccessibleValueChangeEvent*>(event)->value();
    heard().append({event->type(), event->object(), value});
}

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        heard().clear();
        setAccessibilityObserver(listen);
        window = std::make_unique<Window>();
        root = new ViewController;
        window->setRootViewController(root);
        // typeKey sends to window->windowHandle(), which exists only once the native window has
        // been created, so showing comes before any key.
        window->show();
        settle(50);
    }
    void TearDown() override {
        // The window goes first, while the observer is still in place, and only then is the
        // observer taken away.
        window.reset();
        setAccessibilityObserver({});
    }
    // The explicit show() matters: a child added to a parent that is already visible stays hidden
    // until it is shown.
    Button* button(QWidget* parent, const QString& title, QRect at) {
        auto* b = new Button(parent);
        b->setTitle(title);
        b->setGeometry(at);
        b->show();
        return b;
    }
    std::unique_ptr<Window> window;
    ViewController* root = nullptr;
};

TEST_F(KeyboardTest, TabGoesInReadingOrderUnderARingAndSpaceAndEnterPress) {
    // Made out of order: the Tab order is where they are, top to bottom, then left to right.
    Button* lower = button(root, "Lower", {20, 300, 80, 40});
    // Right starts at y 100 and Left at 104, yet they overlap vertically and count as one row.
    // Left therefore comes first; sorting by y alone would put Right before it.
    Button* right = button(root, "Right", {200, 100, 80, 40});
    Button* left = button(root, "Left", {20, 104, 80, 30});
    Button* hidden = button(root, "Hidden", {20, 200, 80, 40});
    // Lies between the two rows, so it would turn up in the order if hidden controls were not
    // skipped.
    hidden->hide();
    int presses = 0;
    QObject::connect(right, &QAbstractButton::clicked, [&] { ++presses; });
    QList<QWidget*> order;
    // Three buttons can take the focus, so the fourth Tab shows the way round from the last to the
    // first.
    for (int i = 0; i < 4; ++i) {
        typeKey(window.get(), Qt::Key_Tab);
        order << window->focusWidget();
    }
    EXPECT_EQ(order, (QList<QWidget*>{left, right, lower, left}));
    typeKey(window.get(), Qt::Key_Backtab);
    EXPECT_EQ(window->focusWidget(), lower);

    typeKey(window.get(), Qt::Key_Backtab);
    ASSERT_EQ(window->focusWidget(), right);
    auto* ring = window->findChild<QWidget*>("focusRing");
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->isVisible());
    // The ring is placed in window coordinates, so the button's rectangle is mapped there before
    // comparing. It must enclose the focused button and stay off its neighbour.
    EXPECT_TRUE(ring->geometry().contains(QRect(right->mapTo(window.get(), QPoint()), right->size())));
    EXPECT_FALSE(ring->geometry().intersects(QRect(left->mapTo(window.get(), QPoint()), left->size())));
    // The ring lets taps through to what lies under it.
    EXPECT_EQ(window->childAt(right->geometry().center()), right);
    typeKey(window.get(), Qt::Key_Space);
    typeKey(window.get(), Qt::Key_Return);
    // One press from Space and one from Return.
    EXPECT_EQ(presses, 2);
}

// A control the window focused by itself when it became active shows no ring, and Space does
// not press it: the keys go to the screen until Tab moves the focus.
TEST_F(KeyboardTest, NoControlIsPressedBeforeTheKeyboardChoseIt) {
    // The fixture's window is already on screen. A new one gets its button before it is first
    // shown, so that activating the window can give that button the focus without any Tab.
    window.reset();
    window = std::make_unique<Window>();
    root = new ViewController;
    Button* first = button(root, "First", {20, 100, 80, 40});
    window->setRootViewController(root);
    int presses = 0, spaces = 0;
    QObject::connect(first, &QAbstractButton::clicked, [&] { ++presses; });
    // Bound to the same key that would press a focused button, so the two counters tell who
    // received it.
    addKeyCommand(root, QKeySequence(Qt::Key_Space), "Play", [&] { ++spaces; });
    window->show();
    window->activateWindow();
    settle(50);
    typeKey(window.get(), Qt::Key_Space);
    EXPECT_EQ(presses, 0);
    EXPECT_EQ(spaces, 1);
    EXPECT_FALSE(window->findChild<QWidget*>("focusRing")->isVisible());
    typeKey(window.get(), Qt::Key_Tab);
    EXPECT_EQ(window->focusWidget(), first);
    EXPECT_TRUE(window->findChild<QWidget*>("focusRing")->isVisible());
}

TEST_F(KeyboardTest, KeysGoToTheScreenOnTopOnlyAndEscapeAnswersAnAlertWithItsCancel) {
    Button* under = button(root, "Under", {20, 100, 80, 40});
    int rootKeys = 0, underPresses = 0;
    // Bound to Escape so that a key slipping past the alert to the screen beneath would be
    // counted.
    addKeyCommand(root, QKeySequence(Qt::Key_Escape), "Back", [&] { ++rootKeys; });
    QObject::connect(under, &QAbstractButton::clicked, [&] { ++underPresses; });
    typeKey(window.get(), Qt::Key_Tab);
    ASSERT_EQ(window->focusWidget(), under);

    auto* alert = AlertController::alertControllerWithTitle("Discard?", "The edits are lost.");
    QString answer;
    alert->addAction({"Discard", AlertActionStyle::Destructive, [&](const AlertAction& a) { answer = a.title; }});
    // The cancel action comes second, so Escape has to find it by its style and not by its
    // position.
    alert->addAction({"Keep", AlertActionStyle::Cancel, [&](const AlertAction& a) { answer = a.title; }});
    // Turns null when the alert is destroyed, which is how the test sees that closing has
    // finished. The raw pointer must not be used after that.
    QPointer<AlertController> shown(alert);
    root->presentViewController(alert, true);
    // The presentation is animated, so the alert is given time to arrive before its announcement
    // and its keys are checked.
    ASSERT_TRUE(waitUntil([&] { return !alert->isBeingPresented(); }));
    bool announced = false;
    for (const HeardEvent& e : heard()) announced = announced || (e.type == QAccessible::Alert && e.object == alert);
    EXPECT_TRUE(announced);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(alert);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::AlertMessage);
    EXPECT_EQ(iface->text(QAccessible::Name), "Discard?");

    // The button left focused underneath gets nothing while the alert is over it.
    typeKey(window.get(), Qt::Key_Space);
    EXPECT_EQ(underPresses, 0);
    typeKey(window.get(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !shown; }));
    EXPECT_EQ(answer, "Keep");
    EXPECT_EQ(rootKeys, 0);
    // Back on top, the screen has its keys and its focused control again.
    EXPECT_TRUE(waitUntil([&] { return window->focusWidget() == under; }));
    typeKey(window.get(), Qt::Key_Escape);
    EXPECT_EQ(rootKeys, 1);
}

// Seven items at three to a row make rows 0 1 2, 3 4 5 and 6; the short last row is what the arrow
// test needs.
class Cells : public CollectionViewDataSource, public CollectionViewDelegate {
public:
    int numberOfItemsInSection(CollectionView*, int) override { return 7; }
    CollectionViewCell* cellForItemAtIndexPath(CollectionView* view, int item) override {
        auto* cell = view->dequeueReusableCellWithReuseIdentifier("cell", item);
        // This name is what the test later reads back through the cell's accessible interface.
        cell->setAccessibleName(QStringLiteral("Item %1").arg(item));
        return cell;
    }
    void didSelectItemAtIndexPath(CollectionView*, int item) override { selected << item; }
    QList<int> selected;
};

TEST_F(KeyboardTest, TheArrowsMoveInAGridThatIsOneTabStopAndEnterSelects) {
    auto layout = std::make_unique<CollectionViewFlowLayout>();
    layout->setItemSize({100, 100});
    auto* grid = new CollectionView(std::move(layout), root);
    Cells cells;
    grid->registerCell("cell", [] { return new CollectionViewCell; });
    grid->setDataSource(&cells);
    grid->setDelegate(&cells);
    grid->setGeometry(0, 0, 340, 600);  // three to a row
    grid->show();
    grid->reloadData();
    settle(20);
    typeKey(window.get(), Qt::Key_Tab);
    ASSERT_EQ(window->focusWidget(), grid->cellForItemAtIndexPath(0));
    typeKey(window.get(), Qt::Key_Tab);
    // The grid is the only Tab stop in the window, so Tab comes round to the same cell instead of
    // going on to item 1.
    EXPECT_EQ(window->focusWidget(), grid->cellForItemAtIndexPath(0)) << "each cell was a Tab stop";
    typeKey(window.get(), Qt::Key_Right);
    typeKey(window.get(), Qt::Key_Down);
    // Right goes from 0 to 1, and Down adds a row of three: 4.
    EXPECT_EQ(window->focusWidget(), grid->cellForItemAtIndexPath(4));
    typeKey(window.get(), Qt::Key_Down);
    // Straight down from 4 would be 7, which does not exist, so the focus lands on 6.
    EXPECT_EQ(window->focusWidget(), grid->cellForItemAtIndexPath(6)) << "the last row's nearest item";
    typeKey(window.get(), Qt::Key_Up);
    typeKey(window.get(), Qt::Key_Left);
    // Up goes from 6 to 3; Left from the start of that row steps back to 2, the end of the row
    // above.
    EXPECT_EQ(window->focusWidget(), grid->cellForItemAtIndexPath(2));
    typeKey(window.get(), Qt::Key_Return);
    EXPECT_EQ(cells.selected, QList<int>{2});
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(grid->cellForItemAtIndexPath(5));
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::ListItem);
    EXPECT_EQ(iface->text(QAccessible::Name), "Item 5");
    // A screen reader's press takes the same path to the delegate as Enter, and works on a cell
    // that does not have the focus.
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(cells.selected, (QList<int>{2, 5}));
}

TEST_F(KeyboardTest, TheProgressIndicatorIsAProgressBarWithItsValueAndEscapeIsItsCancel) {
    int rootKeys = 0, cancels = 0;
    addKeyCommand(root, QKeySequence(Qt::CTRL | Qt::Key_Z), "Undo", [&] { ++rootKeys; });
    auto* hud = ProgressIndicator::showAddedTo(root, false);
    hud->setLabelText("Please Wait");
    hud->setCancelHandler([&] { ++cancels; }, 0);
    // The Cancel button may appear only after some turns of the event loop, and the Tab and Escape
    // checks below need it.
    ASSERT_TRUE(waitUntil([&] { return hud->isCancelButtonShown(); }));
    // Earlier events are dropped, so the last one heard below comes from setProgress.
    heard().clear();
    hud->setProgress(0.5);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(hud);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::ProgressBar);
    EXPECT_EQ(iface->text(QAccessible::Name), "Please Wait");
    ASSERT_NE(iface->valueInterface(), nullptr);
    // Progress runs from 0 to 1 but is reported in percent: 0.5 becomes 50.
    EXPECT_EQ(iface->valueInterface()->currentValue().toInt(), 50);
    ASSERT_FALSE(heard().isEmpty());
    EXPECT_EQ(heard().last().type, QAccessible::ValueChanged);
    EXPECT_EQ(heard().last().value.toInt(), 50);

    // Under the indicator the screen's keys wait; Tab reaches Cancel, Escape presses it.
    typeKey(window.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(rootKeys, 0);
    typeKey(window.get(), Qt::Key_Tab);
    EXPECT_EQ(window->focusWidget(), hud->cancelButton());
    // Escape runs the cancel handler exactly once, in place of anything the screen below might do
    // with it.
    typeKey(window.get(), Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
}

// The focused sticker's keys, and the states a button reports (checked when chosen, disabled).
TEST_F(KeyboardTest, AFocusedStickerMovesResizesTurnsAndGoesWithItsKeys) {
    auto* sticker = new StickerView(QRectF(100, 100, 100, 100), root);
    // Lifts the limit to the parent's area, so the positions checked below come from the key steps
    // alone.
    sticker->setPreventsPositionOutsideSuperview(false);
    sticker->show();
    bool closed = false;
    sticker->onClose = [&] { closed = true; };
    // Tells whether the sticker still exists after Delete, when the plain pointer may no longer be
    // used.
    QPointer<StickerView> alive(sticker);
    typeKey(window.get(), Qt::Key_Tab);
    ASSERT_EQ(window->focusWidget(), sticker);
    typeKey(window.get(), Qt::Key_Right);
    // The centre starts at (150, 150); a plain arrow moves it by 2 points.
    EXPECT_EQ(sticker->centerPoint(), QPointF(152, 150));
    typeKey(window.get(), Qt::Key_Up, Qt::ShiftModifier);
    // With Shift the step is 20 points, so y goes from 150 to 130.
    EXPECT_EQ(sticker->centerPoint(), QPointF(152, 130));
    typeKey(window.get(), Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_NEAR(sticker->boundsSize().width(), 110, 1e-6);
    typeKey(window.get(), Qt::Key_Minus, Qt::ControlModifier);
    // Shrinking undoes growing exactly, 100 to 110 and back; taking a tenth off 110 would end at
    // 99.
    EXPECT_NEAR(sticker->boundsSize().width(), 100, 1e-6);
    typeKey(window.get(), Qt::Key_BracketRight, Qt::ControlModifier);
    // One step turns the sticker by 15 degrees, which is pi / 12 in radians.
    EXPECT_NEAR(sticker->rotation(), M_PI / 12, 1e-9);
    typeKey(window.get(), Qt::Key_Delete);
    EXPECT_TRUE(closed);
    // onClose has run by the time the key call returns, while the sticker itself may be destroyed
    // later, so that is waited for.
    EXPECT_TRUE(waitUntil([&] { return !alive; }));

    Button* choice = button(root, "1:1", {20, 300, 80, 40});
    Button* off = button(root, "Apply", {120, 300, 80, 40});
    choice->setSelected(true);
    off->setEnabled(false);
    // Being selected is reported as the checked state, while the role stays a plain button.
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(choice)->state().checked);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(choice)->role(), QAccessible::Button);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(off)->state().disabled);
}

}  // namespace
}  // namespace vf::platform
