#pragma once
// The share screen: plays a finished movie in a loop in a square preview and passes it on:
//   tag 1  Mail     the desktop's mail composer with the movie attached; an "Ok" alert after it
//   tag 2  Save     a new video of the photo library; an alert says what the save did, and its
//                   "OK" shows the full-screen ad when one has loaded
//   tag 3  Share    the share sheet
//   Open in         a menu of the desktop's applications that open the movie's type
// Back asks "Warning!" / "All creation will be lost" before leaving. A banner ad sits near the
// top (none on a 480-point-high screen).
//
// Input: `shareurl` (property "shareurl"), set before the screen loads. The "My Videos" list of
// the home screen presents it from the storyboard ("ShareController").
#include "ads/interstitial_ad.h"
#include "platform/alert_controller.h"
#include "platform/view_controller.h"

#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class QLabel;

namespace vf::photos {
struct Error;
}

namespace vf::playback {
class Player;
class PlayerItem;
}  // namespace vf::playback

namespace vf::ads {
class BannerView;
}

namespace vf::platform {
class Button;
class PlayerLayer;
}  // namespace vf::platform

namespace vf::result {

// The save alert's words when the movie was saved.
inline const QString kShareSavedText = QStringLiteral("Video Saved Successfully");
inline const QString kNoOpenInApplicationText = QStringLiteral("No application on this computer can open this movie.");
inline const QString kMailHandedText = QStringLiteral("The movie was handed to your mail program.");

class ShareController : public platform::ViewController, public ads::FullScreenContentDelegate {
    Q_OBJECT
    Q_PROPERTY(QUrl shareurl MEMBER shareurl)
public:
    // Control tags.
    static constexpr int kMailTag = 1;
    static constexpr int kSaveTag = 2;
    static constexpr int kShareSheetTag = 3;
    static constexpr int kPlayButtonTag = 10;
    static constexpr int kPlayButtonSide = 70;
    static constexpr int kShareViewTop = 120;

    explicit ShareController(QWidget* parent = nullptr);
    ~ShareController() override;

    // Input: the movie to play and share.
    QUrl shareurl;

    // Views.
    QLabel* sharelabel = nullptr;
    QWidget* shareview = nullptr;  // the square frame of the preview (made at load)
    platform::PlayerLayer* avPlayerLayer1 = nullptr;
    platform::Button* backButton = nullptr;
    platform::Button* mailButton = nullptr;       // tag 1
    platform::Button* saveButton = nullptr;       // tag 2
    platform::Button* shareSheetButton = nullptr;  // tag 3
    platform::Button* openInButton = nullptr;

    // The preview.
    std::shared_ptr<playback::PlayerItem> playerItem1;
    std::shared_ptr<playback::Player> moviePlayer1;

    // Ads.
    std::shared_ptr<ads::InterstitialAd> interstitial;
    ads::BannerView* bannerView = nullptr;

    void viewDidLoad() override;

    // Actions.
    void commonsharemethod(QObject* sender);  // by the sender's tag: 1 mail, 2 save, 3 share sheet
    void shareOnInstagram();                  // the open-in menu
    void backbuttonaction(QObject* sender);
    void playVideoClicked(QObject* sender);

    void playerItemDidReachEnd(playback::PlayerItem* item);
    void instrilaadsCall();
    void applyadd();
    // What an ad's button leads to here: the editor on the shown movie.
    void openEditorWithMovie();
    void adDidDismissFullScreenContent(ads::InterstitialAd& ad) override;

    // The open-in menu or its "nothing can open it" alert while shown, else nullptr.
    platform::AlertController* openInMenu() const { return openInMenu_.data(); }
    // The last save's alert text; empty until a save finished.
    QString saveOutcomeText() const { return saveOutcome_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void mailMovie();
    void saveMovie();
    void presentShareSheet();
    void saveFinished(const std::optional<photos::Error>& error);
    void presentAlert(platform::AlertController* alert);
    void layoutViews();

    QPointer<platform::AlertController> openInMenu_;
    QString saveOutcome_;
    QMetaObject::Connection endObserver_;
};

}  // namespace vf::result
