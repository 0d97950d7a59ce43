/*
 * Builds and runs a feedback card that stays hidden until a remote reply calls for it. Control
 * runs from screenDidLoad through ratingCallAppList to a worker thread that weighs the reply, then
 * back to the main thread, where applyDecision shows or hides the card. Two values describe its
 * place: ratebottomConstraints is where it stands now, targetBottom_ where the current or last
 * movement ends, and takesRoom() reads only the latter. layoutInScreen places the card in its
 * screen, while layoutContents places the children from the layout constants that rateToolAction
 * changes.
 */
#include "result/rating_panel.h"
#include "result/screen_chrome.h"

#include "platform/alert_controller.h"
#include "platform/bundle.h"
#include "platform/button.h"
#include "platform/dispatch.h"
#include "platform/reachability.h"
#include "platform/store_review.h"
#include "platform/url_opener.h"
#include "platform/view_controller.h"
#include "platform/view_tags.h"
#include "result/feedback_mail.h"
#include "result/rating_settings.h"
#include "result/rating_switch_request.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QVariantAnimation>

#include <array>
#include <mutex>

namespace vf::result {

using platform::Bundle;
using platform::Button;

namespace {

// Guards the store below; the two accessors at the end of the helpers take it, and timingsStore()
// itself does not lock.
std::mutex timingsMutex;
RatingPanelTimings& timingsStore() {
    static RatingPanelTimings t;
    return t;
}

// One row of the table that drives the choice buttons, the texts shown after a tap and the action
// button's title.
struct Choice {
    int tag;
    QString heading;
    QString subHeading;
    QString action;
};

// The order here is the order on screen: layoutContents gives the first entry the left column and
// the last the right one. The third sub-heading stays empty because rateToolAction asks
// reviewInvitation() for it at each tap instead of fixing it when the table is built.
const std::array<Choice, 3>& choices() {
    static const std::array<Choice, 3> table{{
        {kNeedHelpTag, QStringLiteral("Need Help"), QStringLiteral("Don't worry, we are here to help you."),
         QStringLiteral("ASK FOR HELP")},
        {kSuggestionTag, QStringLiteral("Give Suggestion"), QStringLiteral("Or maybe, ask for new feature"),
         QStringLiteral("SEND")},
        {kThankYouTag, QStringLiteral("Thank You"), QString() /* reviewInvitation() */, QStringLiteral("Rate Now")},
    }};
    return table;
}

// On this desktop the review is written on the page the action button opens in the browser.
QString reviewInvitation() {
    // Three outcomes: no page gives the fallback sentence, a page with a host shows just the host,
    // and a URL without a host is shown whole so the sentence never has a gap.
    const QUrl page = platform::reviewPageURL();
    if (page.isEmpty()) return QStringLiteral("Thank you! No review page is set up on this computer.");
    return QStringLiteral("Please write a review: Rate Now opens %1 in your web browser.")
        .arg(page.host().isEmpty() ? page.toDisplayString() : page.host());
}

const QColor kDarkGray = QColor::fromRgbF(1 / 3.0f, 1 / 3.0f, 1 / 3.0f);  // the platform's dark gray
constexpr int kShadowInset = 2;       // room for the card's shadow inside the widget
// The contents depend on this height. After a choice the sub-heading ends at 171 and the action
// button starts at height - 58, which is 192 here; below a height of 229 the two would overlap.
constexpr int kPanelHeight = 250;
constexpr int kPanelMaxWidth = 400;
constexpr int kRowRestingCenter = 124;  // the choice row's centre with offset 0

// The choice buttons' pictures: a face for each feeling, drawn here so they scale cleanly.
QImage choiceImage(int tag, bool selected) {
    // The drawing coordinates below are absolute within this square, so changing the side means
    // changing them as well.
    constexpr int side = 144;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = tag == kNeedHelpTag ? QColor(74, 144, 226) : tag == kSuggestionTag ? QColor(245, 166, 35) : kAccent;
    const QRectF disc(8, 8, side - 16, side - 16);
    // The selected face has the full colour and a ring. The ring's 8-wide pen reaches 4 beyond the
    // disc, from 4 to 140, and so stays inside the 144 image.
    if (selected) {
        p.setPen(QPen(kDarkGray, 8));
        p.setBrush(fill);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(fill.lighter(115));
    }
    p.drawEllipse(disc);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // Eyes.
    p.drawEllipse(QPointF(52, 58), 8, 10);
    p.drawEllipse(QPointF(92, 58), 8, 10);
    // Mouth: worried, straight, smiling.
    QPen mouth(Qt::white, 8, Qt::SolidLine, Qt::RoundCap);
    p.setPen(mouth);
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
    // Starting at 20 and spanning 140 degrees follows the top of the ellipse, a mouth turned down;
    // starting at 200 follows its bottom, a smile.
    if (tag == kNeedHelpTag) {
        p.drawArc(QRectF(46, 86, 52, 30), 20 * 16, 140 * 16);
    } else if (tag == kSuggestionTag) {
        p.drawLine(QPointF(50, 98), QPointF(94, 98));
    } else {
        p.drawArc(QRectF(42, 66, 60, 40), 200 * 16, 140 * 16);
    }
    return image;
}

// Shrinks the label's font until its text fits its box (the label's text adjusts to its width).
void fitFont(QLabel* label, int largest, int smallest) {
    QFont font = label->font();
    const QRect box = label->contentsRect();
    for (int px = largest; px >= smallest; --px) {
        font.setPixelSize(px);
        // The height of 10000 lets the text wrap freely at the box's width, so the result tells
        // how tall it really gets.
        const QRect needed = QFontMetrics(font).boundingRect(QRect(0, 0, box.width(), 10000),
                                                            Qt::TextWordWrap | int(label->alignment()), label->text());
        if (needed.height() <= box.height() && needed.width() <= box.width()) break;
    }
    label->setFont(font);
}

}  // namespace

void setRatingPanelTimings(const RatingPanelTimings& timings) {
    std::lock_guard lock(timingsMutex);
    timingsStore() = timings;
}

// Returns a copy made under the lock, so callers can use it without holding the mutex. The values
// are read when a request, slide or close starts; a later change does not affect one already
// running.
RatingPanelTimings ratingPanelTimings() {
    std::lock_guard lock(timingsMutex);
    return timingsStore();
}

RatingPanel::RatingPanel(platform::ViewController* screen) : QWidget(screen), screen_(screen) {
    setObjectName(QStringLiteral("rateView"));
    // The card has rounded corners, so the screen behind must show through where paintEvent draws
    // nothing.
    setAttribute(Qt::WA_TranslucentBackground);
    const Bundle& bundle = Bundle::main();

    mainInstruction = new QLabel(this);
    mainInstruction->setObjectName(QStringLiteral("mainInstruction"));
    mainInstruction->setWordWrap(true);
    mainInstruction->setAlignment(Qt::AlignCenter);
    mainInstruction->setFont(bundle.fontNamed(QStringLiteral("Poppins-Regular"), 15));

    // Each button carries its choice's tag, which is how choiceButton() finds it again and how
    // rateToolAction() tells which one was tapped.
    for (const Choice& choice : choices()) {
        auto* button = new Button(this);
        button->setObjectName(QStringLiteral("choice%1").arg(choice.tag));
        platform::setViewTag(button, choice.tag);
        button->setImage(choiceImage(choice.tag, false), platform::ControlState::Normal);
        button->setImage(choiceImage(choice.tag, true), platform::ControlState::Selected);
        button->setToolTip(choice.heading);
        connect(button, &QAbstractButton::clicked, this, [this, button] { rateToolAction(button); });
    }

    instructionLbl = new QLabel(this);
    instructionLbl->setObjectName(QStringLiteral("instructionLbl"));
    instructionLbl->setAlignment(Qt::AlignCenter);
    QFont heading = bundle.fontNamed(QStringLiteral("Poppins-Regular"), 18);
    heading.setWeight(QFont::DemiBold);
    instructionLbl->setFont(heading);
    instructionLbl2 = new QLabel(this);
    instructionLbl2->setObjectName(QStringLiteral("instructionLbl2"));
    instructionLbl2->setAlignment(Qt::AlignCenter);
    instructionLbl2->setWordWrap(true);
    instructionLbl2->setFont(bundle.fontNamed(QStringLiteral("Poppins-Regular"), 14));
    for (QLabel* label : {mainInstruction, instructionLbl, instructionLbl2}) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, label == instructionLbl2 ? kDarkGray : QColor(30, 30, 30));
        label->setPalette(pal);
    }

    suggestionBtn = new Button(this);
    suggestionBtn->setObjectName(QStringLiteral("suggestionBtn"));
    suggestionBtn->setTitle(QStringLiteral("Rate Now"));
    suggestionBtn->setTitleColor(Qt::white);
    suggestionBtn->setBackgroundColor(kAccent);
    suggestionBtn->setCornerRadius(6);
    QFont actionFont = bundle.fontNamed(QStringLiteral("Poppins-Regular"), 16);
    actionFont.setWeight(QFont::DemiBold);
    suggestionBtn->setFont(actionFont);
    connect(suggestionBtn, &QAbstractButton::clicked, this, [this] { suggestionClick(suggestionBtn); });

    closeButton = new Button(this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setTitle(QStringLiteral("\u2715"));  // a cross
    closeButton->setTitleColor(kDarkGray);
    closeButton->setFont(bundle.fontNamed(QStringLiteral("Poppins-Regular"), 18));
    closeButton->setToolTip(QStringLiteral("Close"));
    connect(closeButton, &QAbstractButton::clicked, this, [this] { cancelRatingPopup(closeButton); });

    // An explicit hide is needed: Qt shows a child along with its parent unless the child was
    // hidden on purpose.
    setHidden(true);
    if (screen) screen->installEventFilter(this);
    // Comes last because a resize leads to layoutContents, which uses the children created above
    // without checking them.
    layoutInScreen();
}

RatingPanel::~RatingPanel() { stopAnimation(); }

// Gives nullptr when the tagged widget is not a Button, so callers check the result. The
// const_cast is there only because the lookup takes a non-const widget.
Button* RatingPanel::choiceButton(int tag) const {
    return qobject_cast<Button*>(platform::viewWithTag(const_cast<RatingPanel*>(this), tag));
}

void RatingPanel::screenDidLoad() {
    // Must come before the request: the reply is weighed against isUserRated(), which should be
    // fresh by then.
    refreshIsUserRated();
    setHidden(true);
    if (platform::isInternetAvailable()) preparePanel();
    // Unreachable: the panel stays hidden for the life of the screen.
}

void RatingPanel::preparePanel() {
    mainInstruction->setText(kRatingMainInstruction);
    // Called directly because Qt holds back the resize event of a hidden widget until it is shown.
    layoutContents();
    update();
    ratingCallAppList();
}

void RatingPanel::ratingCallAppList() {
    const QUrl endpoint = ratingEndpointURL();
    if (endpoint.isEmpty()) return;  // no host set, or not a host: no request
    // Created once, owned by the panel and reused by later calls.
    if (!request_) request_ = new RatingSwitchRequest(this);
    const QPointer<RatingPanel> self(this);
    // The function is copied here so that the worker thread calls its own copy and does not touch
    // the panel's member. An emptied appInfo falls back to AppInfo::main.
    std::function<AppInfo()> info = appInfo ? appInfo : std::function<AppInfo()>(&AppInfo::main);
    request_->start(
        endpoint,
        [self, info](std::optional<QByteArray> body) {
            if (!body) return;  // no data: nothing happens
            // Decoding and the bundle's name are worked out off the main thread; only the outcome
            // comes back to the panel.
            platform::dispatchAsyncGlobal(platform::QueuePriority::Default, [self, info, body = std::move(*body)] {
                const RatingDecision decision = decideRating(body, info().appName(), isUserRated());
                // The panel may be destroyed while the worker runs. The worker only carries the
                // pointer along; it is tested and used on the main thread, where widgets live.
                platform::dispatchAsyncMain([self, decision] {
                    if (self) self->applyDecision(decision);
                });
            });
        },
        ratingPanelTimings().requestTimeout);
}

bool RatingPanel::isAskingSwitch() const { return request_ && request_->isRunning(); }

// Runs on the main thread. StayHidden records the decision and leaves the panel as it is, even if
// an earlier reply already brought it in.
void RatingPanel::applyDecision(RatingDecision decision) {
    lastDecision_ = decision;
    if (decision == RatingDecision::StayHidden) return;
    if (decision == RatingDecision::Suppress) {
        stopAnimation();
        // Read before hiding, because takesRoom() is false for a hidden panel and the screen would
        // then not be told that the space is free again.
        const bool wasTakingRoom = takesRoom();
        setHidden(true);
        ratebottomConstraints = targetBottom_ = kPanelOutOfSight;
        layoutInScreen();
        if (wasTakingRoom) emit placementChanged();
        return;
    }
    // Has to precede the animation: takesRoom() needs a visible panel, and otherwise
    // animateBottomOffset would not announce that the screen must make room. The panel is still
    // below the screen at this point, so nothing appears yet.
    setHidden(false);
    const RatingPanelTimings t = ratingPanelTimings();
    animateBottomOffset(0, t.slideDelay, t.slideDuration, false);
}

void RatingPanel::rateToolAction(QObject* sender) {
    // Clearing all three first keeps at most one choice selected.
    for (const Choice& choice : choices())
        if (Button* button = choiceButton(choice.tag)) button->setSelected(false);
    auto* chosen = qobject_cast<Button*>(sender);
    if (chosen) chosen->setSelected(true);
    // A sender that is not a Button gives tag 0. The row still shrinks, but no table entry
    // matches, so the texts stay as they were.
    const int tag = chosen ? platform::viewTag(chosen) : 0;
    currentseletedIndex = tag;
    // Switches to the compact layout: 44-point buttons with their centre at 124 - 35 = 89. This
    // frees the space below the row for the heading and sub-heading, while the first instruction
    // is emptied and given no height.
    rategoodbtnverticleConstraints = -35;
    maininstrucverticlaconstrints = 5;
    goodbtnWidthCOnstraints = 44;
    goodBtnHeightConstraints = 44;
    for (const Choice& choice : choices()) {
        if (choice.tag != tag) continue;
        mainInstrucHeightConstraints = 0;
        mainInstruction->setText(QString());
        instructionLbl->setText(choice.heading);
        instructionLbl2->setText(tag == kThankYouTag ? reviewInvitation() : choice.subHeading);
        suggestionBtn->setTitle(choice.action);
        if (tag == kThankYouTag) suggestionBtn->setTitleColor(Qt::white);
        suggestionBtn->setCornerRadius(6);
        suggestionBtn->setBackgroundColor(kDarkGray);
    }
    layoutContents();
}

void RatingPanel::suggestionClick(QObject* sender) {
    (void)sender;
    // An empty optional equals neither tag, so with no choice made the code goes on to the review.
    if (currentseletedIndex == kNeedHelpTag || currentseletedIndex == kSuggestionTag) {
        sendFeedbackMail();
        return;
    }
    // A review, also when no choice was made. The app counts as rated either way.
    platform::requestReview();
    markAppRated();
}

// Both ways of failing, no usable mail URL and no mail program taking it, end in the same
// callback, which shows the alert. The app counts as rated only when the mail was handed over.
void RatingPanel::sendFeedbackMail() {
    const AppInfo info = appInfo ? appInfo() : AppInfo::main();
    const QString subject = feedbackSubject(info);
    const QUrl mail = feedbackMailURL(supportEmailAddress(), subject, feedbackBody(info, DeviceInfo::current()));
    const QPointer<RatingPanel> self(this);
    const auto handed = [self, subject](bool composing) {
        // The answer can come after the panel is gone; it is then dropped, and the app is not
        // marked as rated.
        if (!self) return;
        self->mailPending_ = false;
        if (composing) {
            markAppRated();  // the mail program has the mail: whatever the user does with it counts
            return;
        }
        self->showMailAlert(subject);
    };
    if (mail.isEmpty()) {
        handed(false);
        return;
    }
    if (mailPending_) return;  // the mail program is being asked already
    // Set before the call so that a callback running inside openMailURL clears it last. The other
    // way round, the flag could stay set and block every later mail.
    mailPending_ = true;
    platform::openMailURL(mail, handed);
}

void RatingPanel::showMailAlert(const QString& subject) {
    if (!screen_) return;
    auto* alert = platform::AlertController::alertControllerWithTitle(subject, feedbackNotSentMessage(supportEmailAddress()));
    alert->addAction(platform::AlertAction{QStringLiteral("Cancel"), platform::AlertActionStyle::Cancel, {}});
    screen_->presentViewController(alert, true);
    // Whether the alert was taken is read from the alert itself; one that was not is deleted here,
    // as nothing else in this method holds it.
    if (alert->presentingViewController() != screen_) delete alert;  // the screen shows something else
}

void RatingPanel::cancelRatingPopup(QObject* sender) {
    (void)sender;
    // The close is put off to a later turn of the main queue, by which time the panel may have
    // been destroyed.
    const QPointer<RatingPanel> self(this);
    platform::dispatchAsyncMain([self] {
        if (!self) return;
        // Out of sight but not hidden: the panel dissolves, then moves below the screen.
        self->animateBottomOffset(kPanelOutOfSight, std::chrono::milliseconds(0), ratingPanelTimings().closeDuration, true);
    });
}

// Leaves ratebottomConstraints at the value reached so far, so a slide started next continues from
// there without a jump. Stopping midway does not emit finished, so the end handler's work is
// skipped. The group goes before the effect because its fade acts on that effect.
void RatingPanel::stopAnimation() {
    if (animation_) {
        animation_->stop();
        delete animation_;
        animation_ = nullptr;
    }
    if (dissolve_) {
        setGraphicsEffect(nullptr);  // deletes the effect
        dissolve_ = nullptr;
    }
}

bool RatingPanel::isAnimating() const { return animation_ && animation_->state() == QAbstractAnimation::Running; }

// Moves the panel to the bottom offset `to`, either by sliding or by fading out in place and
// jumping there at the end. Any running animation is replaced. takesRoom() follows the new target
// at once, but placementChanged comes at the start when room is needed and at the end when it is
// given back.
void RatingPanel::animateBottomOffset(int to, std::chrono::milliseconds delay, std::chrono::milliseconds duration,
                                      bool dissolve) {
    stopAnimation();
    // Coming in, the screen makes room first; going, it takes the room back once the panel is gone.
    const bool wasTakingRoom = takesRoom();
    targetBottom_ = to;
    if (takesRoom() && !wasTakingRoom) emit placementChanged();
    auto* group = new QSequentialAnimationGroup(this);
    if (delay.count() > 0) group->addPause(int(delay.count()));
    // A duration of zero or less becomes 1 ms, so the animation always has some length to run.
    const int ms = int(qMax<qint64>(1, duration.count()));
    if (dissolve) {
        // The panel dissolves where it is into the screen behind it; it moves once out of sight.
        dissolve_ = new QGraphicsOpacityEffect(this);
        dissolve_->setOpacity(1.0);
        setGraphicsEffect(dissolve_);
        auto* fade = new QPropertyAnimation(dissolve_, "opacity");
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        fade->setDuration(ms);
        group->addAnimation(fade);
    } else {
        auto* move = new QVariantAnimation;
        // Starts from the current offset, not from kPanelOutOfSight, so an interrupted slide goes
        // on from where it stopped.
        move->setStartValue(ratebottomConstraints);
        move->setEndValue(to);
        move->setDuration(ms);
        move->setEasingCurve(QEasingCurve::InQuad);
        connect(move, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            ratebottomConstraints = value.toInt();
            layoutInScreen();
        });
        group->addAnimation(move);
    }
    connect(group, &QAbstractAnimation::finished, this, [this, to, wasTakingRoom] {
        // Sets the final offset for both kinds; the fade has not touched it until now.
        ratebottomConstraints = to;
        if (wasTakingRoom && !takesRoom()) emit placementChanged();
        // Removing the effect makes the panel opaque again, yet it does not flash: layoutInScreen
        // moves it within the same handler, before the event loop repaints.
        if (dissolve_) {
            setGraphicsEffect(nullptr);
            dissolve_ = nullptr;
        }
        layoutInScreen();
        if (animation_) {
            // The group is still emitting its finished signal here, so it must not be deleted
            // directly.
            animation_->deleteLater();
            animation_ = nullptr;
        }
    });
    // Stored before start() so that the handlers and isAnimating() already see the running group.
    animation_ = group;
    group->start();
}

// The same calculation as frameInScreen with offset 0; a change to one has to be made in the
// other, or the screen would keep its controls clear of the wrong area.
QRect RatingPanel::restingFrameInScreen() const {
    const QWidget* screen = parentWidget();
    if (!screen) return {};
    const int w = qMin(screen->width() - 2 * (8 - kShadowInset), kPanelMaxWidth);
    const int h = qMin(kPanelHeight, screen->height());
    return QRect((screen->width() - w) / 2, screen->height() - h - 8, w, h);
}

QRect RatingPanel::frameInScreen() const {
    const QWidget* screen = parentWidget();
    if (!screen) return {};
    // The card is drawn inset by the shadow's room: it lines up 8 points from the screen's sides.
    const int w = qMin(screen->width() - 2 * (8 - kShadowInset), kPanelMaxWidth);
    const int h = qMin(kPanelHeight, screen->height());
    // A negative offset pushes the panel down. On a 360 x 800 screen the width is 348 and x is 6;
    // y is 800 - 250 - 8 = 542 in place and 542 + 550 = 1092 out of sight, below the lower edge.
    return QRect((screen->width() - w) / 2, screen->height() - h - 8 - ratebottomConstraints, w, h);
}

void RatingPanel::layoutInScreen() {
    const QRect frame = frameInScreen();
    // Without a parent, or on a screen too narrow to leave any width, the frame is invalid and the
    // old geometry stays.
    if (frame.isValid()) setGeometry(frame);
}

bool RatingPanel::eventFilter(QObject* watched, QEvent* event) {
    // Only observes the resize: the event is passed on, so the screen still handles it itself.
    if (watched == parentWidget() && event->type() == QEvent::Resize) layoutInScreen();
    return QWidget::eventFilter(watched, event);
}

// A slide changes only the position, so the contents are not laid out again at each step of it.
void RatingPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutContents();
}

void RatingPanel::layoutContents() {
    const int w = width();
    const int h = height();
    closeButton->setGeometry(w - 44, 6, 36, 36);
    // The text ends at w - 48, just left of the close button at w - 44.
    mainInstruction->setGeometry(24, 12 + maininstrucverticlaconstrints, qMax(0, w - 72), mainInstrucHeightConstraints);
    fitFont(mainInstruction, 15, 9);
    // Traced at width 400: before a choice the spacing is 100 and the 72-point buttons start at x
    // 64, 164 and 264; after one it is 72 and the 44-point buttons start at 106, 178 and 250.
    const int spacing = goodbtnWidthCOnstraints + 28;
    const int rowCenter = kRowRestingCenter + rategoodbtnverticleConstraints;
    int column = -1;
    for (const Choice& choice : choices()) {
        if (Button* button = choiceButton(choice.tag))
            button->setGeometry(w / 2 + column * spacing - goodbtnWidthCOnstraints / 2,
                                rowCenter - goodBtnHeightConstraints / 2, goodbtnWidthCOnstraints,
                                goodBtnHeightConstraints);
        // Counts on even when a button is missing, so the others keep their columns.
        ++column;
    }
    // Everything below the row hangs from its lower edge: 124 + 36 + 8 = 168 at first, 89 + 22 + 8
    // = 119 in the compact layout. The action button is placed from the panel's bottom instead.
    const int headingsTop = rowCenter + goodBtnHeightConstraints / 2 + 8;
    instructionLbl->setGeometry(16, headingsTop, qMax(0, w - 32), 28);
    instructionLbl2->setGeometry(16, headingsTop + 30, qMax(0, w - 32), 22);
    fitFont(instructionLbl2, 14, 10);
    const int actionWidth = qMin(w - 48, 240);
    suggestionBtn->setGeometry((w - actionWidth) / 2, h - 58, actionWidth, 42);
}

void RatingPanel::paintEvent(QPaintEvent*) {
    // A white card with rounded corners (10) and a thin dark-gray shadow below and to the left.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The card is 2 in from the left and right, 1 from the top and 3 from the bottom. The shadow,
    // grown by 1 and shifted by 1, then shows 2 points at the left and bottom and none at the top
    // and right, and still lies inside the widget.
    const QRectF card = QRectF(rect()).adjusted(kShadowInset, kShadowInset - 1, -kShadowInset, -kShadowInset - 1);
    QPainterPath shadow;
    shadow.addRoundedRect(card.translated(-1, 1).adjusted(-1, -1, 1, 1), 11, 11);
    p.fillPath(shadow, QColor(kDarkGray.red(), kDarkGray.green(), kDarkGray.blue(), 150));
    QPainterPath body;
    body.addRoundedRect(card, 10, 10);
    p.fillPath(body, Qt::white);
}

}  // namespace vf::result
