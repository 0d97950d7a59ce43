#pragma once
// The result screen: the last screen of an editing pass. It saves the finished movie into the
// photo library as a new video (asking for access the first time), plays it with playback
// controls, and tells in a short toast what the save did. From here the user shares the movie,
// opens the publisher's page with the more-apps button, or goes back to the editor.
//
// Presented by the editor from the storyboard ("RateShareController") with `sharevideoURL`
// set before the screen loads. A new screen is made for every presentation, and the movie is
// saved once per presentation.
#include "platform/view_controller.h"
#include "result/photo_library_save.h"

#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QGraphicsOpacityEffect;
class QLabel;
class QSequentialAnimationGroup;

namespace vf::photos {
struct Error;
}

namespace vf::playback {
class Player;
}

namespace vf::platform {
class Button;
class ActivityViewController;
class PlayerViewController;
}  // namespace vf::platform

namespace vf::result {

class RatingPanel;

// The toast's texts.
inline const QString kSavedToastText = QStringLiteral("Video saved successfully in Photos.");
inline const QString kSavingToastText = QStringLiteral("Saving the video to Photos...");

class RateShareController : public platform::ViewController {
    Q_OBJECT
    Q_PROPERTY(QUrl sharevideoURL MEMBER sharevideoURL)
public:
    explicit RateShareController(QWidget* parent = nullptr);
    ~RateShareController() override;

    // Input: the movie to show, save and share.
    QUrl sharevideoURL;

    // Views.
    QWidget* playerView = nullptr;      // receives the embedded player
    QLabel* toastLbl = nullptr;         // the save toast
    QLabel* titleLabel = nullptr;
    platform::Button* backButton = nullptr;
    platform::Button* shareButton = nullptr;
    QWidget* moreContainer = nullptr;   // holds the more-apps button
    platform::Button* moreButton = nullptr;  // tag 800; shown only when "moreAppsURL" is set
    // Under the toast after the user refused access to Photos: asks the question again.
    platform::Button* askAgainButton = nullptr;
    int moreBtnHorizontalConstraint = 0;     // the more-apps button's offset from its container's centre
    RatingPanel* rateView = nullptr;         // the rating panel, over the lower half (rating_panel.h)

    std::shared_ptr<playback::Player> avplayer;             // replaced at load by a player for the movie
    platform::PlayerViewController* playerController = nullptr;  // embedded at load

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Actions.
    void backClick(QObject* sender);
    void shareClick(QObject* sender);
    void moreclick(QObject* sender);
    // Forgets the refusal, asks for access again and, when allowed, saves the movie.
    void askAgainClick(QObject* sender);

    // Embeds the player for `videoUrl` in `container` and starts playing.
    void addVideoPlayer(const QUrl& videoUrl, QWidget* container);
    // Saves the movie as a new asset of the shared photo library, asking for access when it has
    // not been decided. `completion` runs on the main thread with the error, or nothing when the
    // movie was saved (a refused access is the AccessDenied error).
    void saveVideoToAlbum(const QUrl& videoUrl, std::function<void(const std::optional<photos::Error>&)> completion);

    // The toast's opacity, 0 (invisible) to 1.
    qreal toastAlpha() const;
    // What the finished save did, in the toast's words; empty while the save runs.
    QString saveOutcomeText() const { return outcomeText_; }
    // The share sheet shown right now, or nullptr.
    platform::ActivityViewController* activeShareSheet() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The rating panel moving in or out: the player makes room for it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutViews();
    void showToast(const QString& text, bool fades);
    void saveFinished(const std::optional<photos::Error>& error);

    QGraphicsOpacityEffect* toastOpacity_ = nullptr;
    QSequentialAnimationGroup* toastFade_ = nullptr;
    QString outcomeText_;
    bool toastTimeReached_ = false;  // half a second after load
};

}  // namespace vf::result
