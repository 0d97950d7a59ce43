/*
 * Shows a title, a message and a set of actions on a centred card over a dimmed screen, and
 * delivers a single answer. viewDidLoad builds the card from the stored texts and actions, and
 * addAction runs it again when the view is already loaded. Buttons, Escape and, for action sheets,
 * a click outside the card all lead to tapped(), which accepts the first answer, dismisses the
 * alert and then runs the action's handler. Actions are identified throughout by their index in
 * actions_, whatever their place on screen.
 */
#include "platform/alert_controller.h"

#include "platform/button.h"
#include "platform/bundle.h"
#include "platform/key_commands.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <utility>

namespace vf::platform {
namespace {

constexpr int kCardWidth = 270;
const QColor kTint(0, 122, 255);
const QColor kDestructive(255, 59, 48);

// The white rounded card behind the alert's texts and buttons.
class AlertCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Only the rounded shape is filled, so the dimming shows through at the corners.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 14, 14);
        p.fillPath(path, QColor(250, 250, 250));
    }
};

QWidget* separator(QWidget* parent, bool vertical) {
    auto* line = new QWidget(parent);
    // A plain QWidget paints its palette's Window colour only with this flag set; without it the
    // line would be invisible.
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, QColor(0, 0, 0, 45));
    line->setPalette(pal);
    if (vertical) {
        line->setFixedWidth(1);
    } else {
        line->setFixedHeight(1);
    }
    return line;
}

}  // namespace

AlertController* AlertController::alertControllerWithTitle(const QString& title, const QString& message,
                                                           AlertControllerStyle style) {
    return new AlertController(title, message, style);
}

AlertController::AlertController(const QString& title, const QString& message, AlertControllerStyle style)
    : title_(title), message_(message), style_(style) {
    setAutoFillBackground(false);  // the dimmed presenter shows through
    setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
    setModalTransitionStyle(ModalTransitionStyle::CrossDissolve);
    // An alert without a title is known to screen readers by its message.
    setAccessibleName(title_.isEmpty() ? message_ : title_);
    setAccessibleDescription(message_);
    // Escape answers with the cancel button (the only button of a one-button alert).
    addKeyCommand(this, QKeySequence(Qt::Key_Escape), localizedString(QStringLiteral("Cancel")), [this] {
        // With several actions and no cancel among them, Escape does nothing, since no single
        // answer is implied.
        for (int i = 0; i < actions_.size(); ++i)
            if (actions_[i].style == AlertActionStyle::Cancel) return tapped(i);
        if (actions_.size() == 1) tapped(0);
    });
}

void AlertController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    announce(this);
}

// A second cancel action is dropped without notice, so the lookups by cancel style have at most
// one match.
void AlertController::addAction(AlertAction action) {
    if (action.style == AlertActionStyle::Cancel) {
        for (const AlertAction& a : actions_)
            if (a.style == AlertActionStyle::Cancel) return;
    }
    actions_ << std::move(action);
    if (isViewLoaded()) viewDidLoad();  // rebuild: buttons added after the alert was shown
}

// The index counts actions in the order they were added, not as shown. The result is null when out
// of range or before the card is built, and a rebuild invalidates pointers returned earlier.
QAbstractButton* AlertController::buttonForAction(int index) const {
    return index >= 0 && index < buttons_.size() ? buttons_[index] : nullptr;
}

// May run more than once. Deleting the card deletes its labels and buttons with it, so buttons_ is
// cleared at once to leave no dangling pointers.
void AlertController::viewDidLoad() {
    ViewController::viewDidLoad();
    delete card_;
    buttons_.clear();
    card_ = new AlertCard(this);
    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(16, 20, 16, 20);
    texts->setSpacing(4);
    if (!title_.isEmpty()) {
        auto* label = new QLabel(title_, card_);
        QFont f = label->font();
        f.setPixelSize(17);
        f.setWeight(QFont::DemiBold);
        label->setFont(f);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setObjectName(QStringLiteral("alertTitle"));
        texts->addWidget(label);
    }
    if (!message_.isEmpty()) {
        auto* label = new QLabel(message_, card_);
        QFont f = label->font();
        f.setPixelSize(13);
        label->setFont(f);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setObjectName(QStringLiteral("alertMessage"));
        texts->addWidget(label);
    }
    column->addLayout(texts);

    // Two buttons sit side by side (cancel on the left), otherwise they are stacked.
    QList<int> order;
    // Holds action indices in screen order; actions_ itself is never reordered.
    for (int i = 0; i < actions_.size(); ++i) order << i;
    const bool sideBySide = actions_.size() == 2;
    // Actions {OK, Cancel} give the order {1, 0}, which puts Cancel on the left.
    if (sideBySide && actions_[1].style == AlertActionStyle::Cancel) std::swap(order[0], order[1]);
    if (!sideBySide) {  // a cancel button goes last in a stack
        // The partition is stable, so the other actions keep their order: {Cancel, A, B} gives {1,
        // 2, 0}, shown as A, B, Cancel.
        std::stable_partition(order.begin(), order.end(),
                              [this](int i) { return actions_[i].style != AlertActionStyle::Cancel; });
    }
    // Filled with nulls first because the loop creates buttons in screen order but stores them by
    // action index.
    for (int i = 0; i < actions_.size(); ++i) buttons_ << nullptr;
    QBoxLayout* row = sideBySide ? static_cast<QBoxLayout*>(new QHBoxLayout) : new QVBoxLayout;
    row->setSpacing(0);
    for (int n = 0; n < order.size(); ++n) {
        const int index = order[n];
        const AlertAction& action = actions_[index];
        auto* button = new Button(card_);
        button->setTitle(action.title);
        button->setTitleColor(action.style == AlertActionStyle::Destructive ? kDestructive : kTint);
        QFont f = button->font();
        f.setPixelSize(17);
        if (action.style == AlertActionStyle::Cancel) f.setWeight(QFont::DemiBold);
        button->setFont(f);
        button->setFixedHeight(44);
        // Captures the action's index rather than the position n, so a reordered button still
        // gives its own answer.
        connect(button, &QAbstractButton::clicked, this, [this, index] { tapped(index); });
        buttons_[index] = button;
        if (n > 0 && sideBySide) row->addWidget(separator(card_, true));
        if (!sideBySide) column->addWidget(separator(card_, false));
        row->addWidget(button);
    }
    if (sideBySide) column->addWidget(separator(card_, false));
    column->addLayout(row);
    card_->setFixedWidth(kCardWidth);
    // Needed on a rebuild: a child added to a parent that is already visible stays hidden until
    // shown.
    card_->show();
    placeCard();
}

// Also called on resize, which can come before the card exists.
void AlertController::placeCard() {
    if (!card_) return;
    card_->adjustSize();
    // The wrapped labels make the height depend on the width. heightForWidth() is not positive
    // when nothing in the layout wraps, as with no title and no message, and then the size hint
    // serves.
    const QSize s(kCardWidth, card_->heightForWidth(kCardWidth) > 0 ? card_->heightForWidth(kCardWidth)
                                                                    : card_->sizeHint().height());
    // Centres the card: in a 390x844 view a 270x180 card goes to x = (390 - 270) / 2 = 60 and y =
    // (844 - 180) / 2 = 332.
    card_->setGeometry(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s));
}

void AlertController::resizeEvent(QResizeEvent* event) {
    ViewController::resizeEvent(event);
    placeCard();
}

void AlertController::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 100));
}

int AlertController::cancelIndex() const {
    for (int i = 0; i < actions_.size(); ++i)
        if (actions_[i].style == AlertActionStyle::Cancel) return i;
    return -1;
}

void AlertController::showEvent(QShowEvent* event) {
    ViewController::showEvent(event);
    // The keyboard answers the alert on top, not the screen under it.
    setFocusPolicy(Qt::StrongFocus);
    setFocus(Qt::PopupFocusReason);
}

void AlertController::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && cancelIndex() >= 0) {
        tapped(cancelIndex());
        return;
    }
    ViewController::keyPressEvent(event);
}

void AlertController::mousePressEvent(QMouseEvent* event) {
    // Presses on the card's bare areas also arrive here, passed up from the child, hence the
    // geometry test.
    pressedOutsideCard_ = style_ == AlertControllerStyle::ActionSheet && card_ &&
                          !card_->geometry().contains(event->position().toPoint());
    event->accept();  // the screen under the dimming takes no touch
}

void AlertController::mouseReleaseEvent(QMouseEvent* event) {
    const bool outside = style_ == AlertControllerStyle::ActionSheet && card_ &&
                         !card_->geometry().contains(event->position().toPoint());
    // Both press and release must fall outside the card, so a drag off it does not cancel. The
    // exchange comes first in the condition so that the flag is cleared on each release.
    if (std::exchange(pressedOutsideCard_, false) && outside && cancelIndex() >= 0) tapped(cancelIndex());
    event->accept();
}

void AlertController::tapped(int index) {
    // The dismissal is animated, so a second click or key may arrive while the alert is still
    // visible.
    if (handled_) return;  // one answer per alert
    handled_ = true;
    // Copied so that the completion does not depend on this object's actions_. An action with an
    // empty handler simply closes the alert.
    const AlertAction action = actions_.value(index);
    dismissViewControllerAnimated(true, [action] {
        if (action.handler) action.handler(action);
    });
}

}  // namespace vf::platform
