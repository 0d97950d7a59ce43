#pragma once
// The effects editor: the movie in an embedded player above a strip of the 21 effects. A tap
// on an effect plays the movie from the start with that effect on every frame (filtered at
// the size the player shows it, so it looks as the render will); Apply renders the whole
// movie with the selected effect ("CISharpenLuminance" until one is tapped) into
// Documents/EffectVideo/EffectVideo.m4v, closes the screen and then hands the movie to the
// delegate; Back closes the screen and hands nothing back.
//
// Made from the storyboard as "VideoEditController"; the presenter sets the properties
// "videoURL" and "delegate" (a SenderViewControllerDelegate, not retained) before it loads.
//
// A render reports once: on failure the indicator comes down, a red toast says why and the
// screen stays open for another try. A movie that cannot be read is said so when the screen
// appears; Back still works.
#include <QImage>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QUrl>

#include <memory>
#include <vector>

#include "platform/button.h"
#include "platform/view_controller.h"

namespace vf::media {
class Asset;
}
namespace vf::playback {
class Player;
}
namespace vf::platform {
class NavigationBar;
class PlayerViewController;
}  // namespace vf::platform

namespace vf::effects {

// One button of the effect strip: a thumbnail filling the button (clipped to its rounded
// corners), a one-pixel frame whose colour marks the selected effect, and a glow while pressed.
class EffectButton : public platform::Button {
    Q_OBJECT
public:
    explicit EffectButton(QWidget* parent = nullptr);

    QImage backgroundImage() const { return background_; }
    void setBackgroundImage(const QImage& image);
    QColor borderColor() const { return borderColor_; }
    void setBorderColor(const QColor& color);
    int borderWidth() const { return borderWidth_; }
    void setBorderWidth(int width);
    // The name label over the bottom 21 points.
    QLabel* label() const { return label_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage background_;
    QColor borderColor_ = Qt::transparent;
    int borderWidth_ = 0;
    QLabel* label_;
};

// The horizontal strip the effect buttons sit in: a turn of the mouse wheel, or a press-drag,
// scrolls it sideways.
class EffectStrip : public QScrollArea {
    Q_OBJECT
public:
    explicit EffectStrip(QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;
};

class VideoEditController : public platform::ViewController {
    Q_OBJECT
    Q_PROPERTY(QUrl videoURL MEMBER videoURL)
    Q_PROPERTY(QObject* delegate READ delegate WRITE setDelegate)
public:
    static constexpr int kBackTag = 200;
    static constexpr int kApplyTag = 201;
    static constexpr int kButtonWidth = 80;
    static constexpr int kButtonHeight = 100;
    static constexpr int kButtonStep = 90;   // x = 5 + 90 i
    static constexpr int kLabelHeight = 21;

    explicit VideoEditController(QWidget* parent = nullptr);
    ~VideoEditController() override;

    // ---- Inputs
    QUrl videoURL;
    QObject* delegate() const { return delegate_.data(); }
    void setDelegate(QObject* delegate) { delegate_ = delegate; }

    // ---- State
    std::shared_ptr<playback::Player> avplayer;           // what the player shows
    platform::PlayerViewController* playerController;     // reused for every player
    std::shared_ptr<media::Asset> videoAsset;             // the movie the previews read
    QString strSelectedEffect;                            // filter name of the selected effect

    // ---- Views
    platform::NavigationBar* navigationBar = nullptr;
    platform::Button* backButton = nullptr;   // tag 200
    platform::Button* applyButton = nullptr;  // tag 201
    QWidget* playerView = nullptr;
    platform::Button* playButton = nullptr;
    EffectStrip* effectScrollView = nullptr;
    // The strip's content: the 21 effect buttons, tags 0..20.
    QWidget* effectContentView() const { return effectContent_; }
    EffectButton* effectButton(int tag) const;

    // ---- Life cycle
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // ---- Actions
    void buttonClickAction(QObject* sender);  // Back (200) or Apply (201)
    void playAction(QObject* sender);
    void TaponPlayView(QObject* sender);
    void EffcetbuttonAction(QObject* sender);  // an effect button

    // ---- Steps
    void addVideoPlayer(const QUrl& videoUrl, QWidget* to);
    void EffectLoadScrollView();
    // Plays the movie from the start with effect CIFilterNames[index] on every frame.
    void ApplyFilterOnComposition(int index);
    void didPlayerReachedAtEnd();
    void statusFunction(const QString& status);

    // Why the movie cannot be played, when it cannot (empty when it can, or until it is open).
    QString movieProblem() const { return movieProblem_; }
    // The movie is opened on a worker thread when the screen loads; true once that is done.
    bool isMovieOpen() const { return movieOpen_; }
    // The thumbnails made so far (they arrive from a worker thread).
    int thumbnailsShown() const { return thumbnailsShown_; }

signals:
    // Every thumbnail is on its button.
    void thumbnailsReady();
    // The movie has been opened (or found unplayable): the player shows it from now on.
    void movieOpened();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutViews();
    void togglePlayback();
    void showPlayer(std::shared_ptr<playback::Player> player);
    void refreshPlayButton();
    void makeThumbnails();
    void movieDidOpen(std::shared_ptr<media::Asset> asset, const QString& problem);
    void showMoviePaused();
    void tellMovieProblem();

    QPointer<QObject> delegate_;
    QWidget* effectContent_ = nullptr;
    QMetaObject::Connection endObserver_;
    QMetaObject::Connection statusObserver_;
    QString movieProblem_;
    bool problemShown_ = false;
    bool movieOpen_ = false;
    bool onScreen_ = false;
    bool cancelledByUser_ = false;  // Cancel on the indicator: the render ends without a toast
    int thumbnailsShown_ = 0;
};

}  // namespace vf::effects
