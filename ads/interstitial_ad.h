#pragma once
// A full-screen interstitial ad. A screen loads one, keeps it, and presents it from itself;
// the ad then sends exactly one report to its full-screen-content delegate: dismissed (the
// user closed it) or failed to present (with the reason).
//
//   InterstitialAd::loadWithAdUnitID(interstitialAdUnitID(), Request::request(),
//       [self](std::shared_ptr<InterstitialAd> ad, std::optional<AdError> error) { ... });
//   ad->setFullScreenContentDelegate(self);
//   ad->presentFromRootViewController(self);
//
// The load completion runs once, on the main thread, never inside the load call.
#include "ads/ad_request.h"
#include "ads/house_ads.h"
#include "platform/view_controller.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vf::ads {

class InterstitialAd;

class FullScreenContentDelegate {
public:
    virtual ~FullScreenContentDelegate() = default;
    virtual void adDidDismissFullScreenContent(InterstitialAd& ad) { (void)ad; }
    virtual void adDidFailToPresentFullScreenContentWithError(InterstitialAd& ad, const AdError& error) {
        (void)ad;
        (void)error;
    }
};

class InterstitialAd : public std::enable_shared_from_this<InterstitialAd> {
public:
    using LoadCompletion = std::function<void(std::shared_ptr<InterstitialAd> ad, std::optional<AdError> error)>;

    static void loadWithAdUnitID(const QString& unitID, const Request& request, LoadCompletion completion);

    InterstitialAd(QString unitID, QImage card, HouseAd ad = {});

    QString adUnitID() const { return unitID_; }
    // The ad's picture, as it fills the screen.
    const QImage& card() const { return card_; }
    // What it advertises (house_ads.h).
    const HouseAd& houseAd() const { return ad_; }
    // The user left the ad through its "Try it now" (not the cross): the screen that showed it
    // then opens the tool it advertises. Read it when the dismissal is reported.
    bool wasActionTapped() const { return actionTapped_; }

    // Not owned. Reading it back gives the delegate set, or nullptr when none was set or the
    // delegate (a QObject) is gone.
    FullScreenContentDelegate* fullScreenContentDelegate() const;
    void setFullScreenContentDelegate(FullScreenContentDelegate* delegate);

    // Shows the ad over `root`'s window. It fails (reported to the delegate on the main queue)
    // when `root` is not on screen, already presents another screen, or the ad is on screen.
    void presentFromRootViewController(platform::ViewController* root);
    // The ad's screen while it is shown, else nullptr.
    platform::ViewController* presentedScreen() const { return screen_.data(); }

private:
    void report(std::function<void(FullScreenContentDelegate&, InterstitialAd&)> what);

    QString unitID_;
    QImage card_;
    HouseAd ad_;
    bool actionTapped_ = false;
    FullScreenContentDelegate* delegate_ = nullptr;
    QPointer<QObject> delegateObject_;  // set when the delegate is a QObject
    bool delegateIsObject_ = false;
    QPointer<platform::ViewController> screen_;
};

// What the editor and the share screen do to load their interstitial: loads one for the
// interstitial unit setting; on success `loaded` runs with it (main thread), on failure the
// error is logged as "Failed to load interstitial ad with error: %@" and nothing else happens.
// `loaded` does not run after `owner` is gone.
void loadInterstitialFor(QObject* owner, std::function<void(std::shared_ptr<InterstitialAd>)> loaded);

}  // namespace vf::ads
