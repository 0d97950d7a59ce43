#pragma once
// The trim screen: a thumbnail strip of the editor's current movie with two handles that
// choose a window of at most 15 seconds, a preview of the window, Back and Done.
//
// The editor reaches it through the transition "trimcontrol", which sets `trimurl` (the current
// movie) and `parent` (the editor, not retained) before the screen loads. Done closes the screen
// at once and cuts the window out of the movie without re-encoding into the temporary
// "tmpMov.mov"; once that file is complete, and the screen has closed, the editor receives it
// through geturl on the main thread. Back closes the screen and hands nothing back.
#include "platform/player/time_window_player_view.h"
#include "platform/trimmer/trimmer_view.h"
#include "platform/view_controller.h"

#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>

class QLabel;

namespace vf::media {
class Asset;
class RenderJob;
}  // namespace vf::media

namespace vf::platform {
class Button;
}

namespace vf::trim {

class VideoTrimmingcontroller : public platform::ViewController, public platform::TrimmerViewDelegate {
    Q_OBJECT
    Q_PROPERTY(QUrl trimurl MEMBER trimurl)
    Q_PROPERTY(QObject* parent READ parentController WRITE setParentController)
public:
    explicit VideoTrimmingcontroller(QWidget* parent = nullptr);
    ~VideoTrimmingcontroller() override;

    // Inputs.
    QUrl trimurl;
    // The editor that receives the result (a KorObjectProtocol); not retained.
    QObject* parentController() const { return parent_.data(); }
    void setParentController(QObject* editor) { parent_ = editor; }

    // Views.
    platform::TrimmerView* trimmerView = nullptr;
    platform::TimeWindowPlayerView* playerview = nullptr;
    QLabel* croplabel = nullptr;
    // The window's start, end and length, kept up to date while the handles move.
    QLabel* windowTimesLabel = nullptr;
    platform::Button* playbutton = nullptr;  // made by playitemurl, tag 10
    platform::Button* backButton = nullptr;
    platform::Button* doneButton = nullptr;

    std::shared_ptr<media::Asset> asset;
    double startTime = 0.0;  // seconds: the window's left and right ends
    double stopTime = 0.0;
    QString tempVideoPath;   // where the trimmed movie is written
    std::shared_ptr<media::RenderJob> exportSession;  // the running export

    void viewDidLoad() override;

    void playitemurl(const QUrl& url);
    void addlayout();
    void deleteTempFile();

    // Actions.
    void tapOnVideoLayer(QObject* sender);
    void editbackbuttonaction(QObject* sender);
    void editdonebuttonction(QObject* sender);
    void playerItemDidReachEnd();

    void trimmerViewDidChangeLeftPositionRightPosition(platform::TrimmerView* trimmer, double left,
                                                       double right) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutViews();
    // Keeps the play button on the middle of the picture.
    void centrePlayButton();

    QPointer<QObject> parent_;
    bool fixedTrimmerFrame_ = false;  // addlayout placed the trimmer
};

}  // namespace vf::trim
