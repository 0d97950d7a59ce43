/*
 * Loads an interstitial, shows it as a full-screen modal and tells its delegate how that ended.
 * Loading picks an ad and draws its card in a later main-thread turn; presenting wraps the ad in a
 * screen that shares ownership of it. Closing that screen records whether the action button was
 * used, then reports the dismissal. Delegate calls go through report, which queues them and drops
 * them if the ad or its delegate has gone by then. Ads must be owned by a shared_ptr, since
 * presenting and reporting rely on it.
 */
#include "ads/interstitial_ad.h"

#include "platform/key_commands.h"
#include "ads/ad_settings.h"
#include "ads/house_ads.h"
#include "platform/button.h"
#include "platform/dispatch.h"
#include "platform/log.h"
#include "platform/screen.h"
#include "platform/view_controller.h"

#include <QMouseEvent>
#include <QPainter>

namespace vf::ads {

namespace {

// The ad on screen: its card fills the window; the close button dismisses it, and so does its
// "Try it now", which also asks for the tool it shows (the presenter opens it once the ad is gone).
class InterstitialScreen : public platform::ViewController {
public:
    InterstitialScreen(std::shared_ptr<InterstitialAd> ad, std::function<void(bool byAction)> closed)
        : ad_(std::move(ad)), closed_(std::move(closed)) {
        setObjectName(QStringLiteral("InterstitialAdScreen"));
        closeButton_ = new platform::Button(this);
        closeButton_->setObjectName(QStringLiteral("adCloseButton"));
        closeButton_->setTitle(QStringLiteral("\u2715"));
        closeButton_->setTitleColor(Qt::white);
        closeButton_->setBackgroundColor(QColor(0, 0, 0, 140));
        closeButton_->setCornerRadius(16);
        closeButton_->setToolTip(QStringLiteral("Close"));
        connect(closeButton_, &QAbstractButton::clicked, this, [this] { close(false); });
        closeButton_->setAccessibleName(QStringLiteral("Close the ad"));
        platform::addKeyCommand(this, QKeySequence(Qt::Key_Escape), QStringLiteral("Close the ad"), [this] { close(false); });
    }

    void close(bool byAction) {
        // The dismissal is animated, so a second click or Escape can arrive while it runs; without
        // the flag it would start another dismissal and report twice.
        if (closing_) return;
        closing_ = true;
        // A local copy lets the completion run without touching the screen, which may be gone by
        // then.
        auto closed = closed_;
        dismissViewControllerAnimated(true, [closed, byAction] { closed(byAction); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Black fills the bars left when the card and the window differ in proportions.
        p.fillRect(rect(), Qt::black);
        const QImage& card = ad_->card();
        if (card.isNull()) return;
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(cardRect(), card);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        const QImage& card = ad_->card();
        if (card.isNull() || event->button() != Qt::LeftButton) return;
        const QRectF shown = cardRect();
        // One factor serves both axes because cardRect keeps the aspect ratio. A 375 by 667 card
        // in a 750 by 1400 window is shown at 750 by 1334, 33 from the top, with scale 2; the
        // button's top of 553.6 then lands at about 1140.2.
        const qreal scale = shown.width() / card.width();
        const QRectF action = interstitialActionRect(card.size());
        const QRectF onScreen(shown.topLeft() + action.topLeft() * scale, action.size() * scale);
        if (onScreen.contains(event->position())) close(true);
    }
    void resizeEvent(QResizeEvent* event) override {
        ViewController::resizeEvent(event);
        // Keeps the button 16 points from the right edge and 8 below the status bar at any window
        // width.
        closeButton_->setGeometry(width() - 48, platform::Screen::mainScreen().statusBarHeight() + 8, 32, 32);
    }

private:
    // The card fitted into the screen, centred.
    QRectF cardRect() const {
        const QSize fitted = ad_->card().size().scaled(size(), Qt::KeepAspectRatio);
        return QRectF(QPointF((width() - fitted.width()) / 2.0, (height() - fitted.height()) / 2.0), QSizeF(fitted));
    }

    std::shared_ptr<InterstitialAd> ad_;  // kept while it is shown
    std::function<void(bool)> closed_;
    platform::Button* closeButton_ = nullptr;
    bool closing_ = false;
};

}  // namespace

void InterstitialAd::loadWithAdUnitID(const QString& unitID, const Request& request, LoadCompletion completion) {
    (void)request;  // the house provider has no targeting
    // Always later, on the main thread: the caller's state is set before its completion runs.
    platform::dispatchAsyncMain([unitID, completion = std::move(completion)] {
        auto found = nextHouseAd(unitID, AdFormat::Interstitial);
        if (const AdError* error = std::get_if<AdError>(&found)) {
            // The completion gets either an ad with no error or a null ad with an error.
            completion(nullptr, *error);
            return;
        }
        const HouseAd& ad = std::get<HouseAd>(found);
        // The card is drawn once, at the screen size of this moment; a window of another size
        // shows it scaled.
        const QImage card = drawInterstitialCard(ad, platform::Screen::mainScreen().size());
        completion(std::make_shared<InterstitialAd>(unitID, card, ad), std::nullopt);
    });
}

InterstitialAd::InterstitialAd(QString unitID, QImage card, HouseAd ad)
    : unitID_(std::move(unitID)), card_(std::move(card)), ad_(std::move(ad)) {}

FullScreenContentDelegate* InterstitialAd::fullScreenContentDelegate() const {
    // A delegate that is a QObject is tracked and reads as null once destroyed. Any other delegate
    // is a plain pointer, so its owner must clear it or outlive the ad.
    if (delegateIsObject_ && delegateObject_.isNull()) return nullptr;
    return delegate_;
}

void InterstitialAd::setFullScreenContentDelegate(FullScreenContentDelegate* delegate) {
    delegate_ = delegate;
    // The cast has to happen now, while the delegate is known to exist; the getter relies on the
    // stored result and does not inspect the raw pointer.
    auto* object = dynamic_cast<QObject*>(delegate);
    delegateObject_ = object;
    delegateIsObject_ = object != nullptr;
}

void InterstitialAd::report(std::function<void(FullScreenContentDelegate&, InterstitialAd&)> what) {
    std::weak_ptr<InterstitialAd> weak = weak_from_this();
    platform::dispatchAsyncMain([weak, what = std::move(what)] {
        std::shared_ptr<InterstitialAd> self = weak.lock();
        if (!self) return;
        // The delegate is looked up when the queued call runs, so one set after the event still
        // receives it.
        if (FullScreenContentDelegate* delegate = self->fullScreenContentDelegate()) what(*delegate, *self);
    });
}

void InterstitialAd::presentFromRootViewController(platform::ViewController* root) {
    QString why;
    // The first reason that applies is the one reported, and the null check on root must come
    // before the calls on it.
    if (screen_) {
        why = QStringLiteral("The ad is already on screen.");
    } else if (!root || !root->isVisible()) {
        why = QStringLiteral("The screen to present the ad from is not on screen.");
    } else if (root->presentedViewController()) {
        why = QStringLiteral("The screen to present the ad from already presents another screen.");
    }
    if (!why.isEmpty()) {
        const AdError error{AdError::Code::NotPresentable, why};
        report([error](FullScreenContentDelegate& d, InterstitialAd& ad) {
            d.adDidFailToPresentFullScreenContentWithError(ad, error);
        });
        // The failure arrives at the delegate in a later turn, after this call has returned.
        return;
    }
    std::weak_ptr<InterstitialAd> weak = weak_from_this();
    // Cleared for each showing, so a tap from an earlier one does not carry over.
    actionTapped_ = false;
    auto* screen = new InterstitialScreen(shared_from_this(), [weak](bool byAction) {
        if (std::shared_ptr<InterstitialAd> self = weak.lock()) {
            // Set before the report is queued, so the delegate can already read it when it hears
            // of the dismissal.
            self->actionTapped_ = byAction;
            self->report([](FullScreenContentDelegate& d, InterstitialAd& ad) { d.adDidDismissFullScreenContent(ad); });
        }
    });
    screen->setModalPresentationStyle(platform::ModalPresentationStyle::FullScreen);
    screen->setModalTransitionStyle(platform::ModalTransitionStyle::CrossDissolve);
    screen_ = screen;
    root->presentViewController(screen, true);
}

// On failure `loaded` is not called at all; the error goes to the log.
void loadInterstitialFor(QObject* owner, std::function<void(std::shared_ptr<InterstitialAd>)> loaded) {
    QPointer<QObject> guard(owner);
    InterstitialAd::loadWithAdUnitID(
        interstitialAdUnitID(), Request::request(),
        [guard, loaded = std::move(loaded)](std::shared_ptr<InterstitialAd> ad, std::optional<AdError> error) {
            if (error) {
                platform::log("Failed to load interstitial ad with error: %@", error->localizedDescription);
                return;
            }
            // The guard turns null when the owner is destroyed, so a late ad does not reach a
            // closed screen. A null owner has the same effect: `loaded` is not called.
            if (guard) loaded(std::move(ad));
        });
}

}  // namespace vf::ads
