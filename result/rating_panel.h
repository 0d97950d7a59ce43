#pragma once
// The result screen's rating panel: asks how the user feels about the app with three choice
// buttons (tags 600 "Need Help", 601 "Give Suggestion", 602 "Thank You") and an action button
// that then sends a feedback mail (600, 601) or asks for a review (602, or no choice yet).
//
// At the screen's load the panel is hidden. When the network is reachable it asks the remote
// rating switch (setting "ratingApiHost"); a reply whose first entry for this app and the "WQ"
// account says 1, while the user has not rated, slides the panel in from below the screen
// (3 s after the reply, over 2 s). Any other deciding entry suppresses it; no reply, a bad one
// or no matching entry leave it hidden. The close button cross-dissolves it out of sight.
//
// The panel is a child of its screen, sits over the screen's lower half and follows its size;
// its positions are "constraint" constants as the layout reads them (bottom offset 0 is in
// place, kPanelOutOfSight below the screen).
#include "result/app_info.h"
#include "result/rate_app_list.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QGraphicsOpacityEffect;
class QLabel;
class QVariantAnimation;
class QAbstractAnimation;

namespace vf::platform {
class Button;
class ViewController;
}  // namespace vf::platform

namespace vf::result {

class RatingSwitchRequest;

constexpr int kNeedHelpTag = 600;
constexpr int kSuggestionTag = 601;
constexpr int kThankYouTag = 602;
constexpr int kPanelOutOfSight = -550;

inline const QString kRatingMainInstruction =
    QStringLiteral("We tried to make this app helpful and easy to use.Please select how you feel.");

// The panel's timeline; tests shorten it.
struct RatingPanelTimings {
    std::chrono::milliseconds slideDelay{3000};     // from the reply to the start of the slide-in
    std::chrono::milliseconds slideDuration{2000};  // the slide-in
    std::chrono::milliseconds closeDuration{1000};  // the close button's cross-dissolve
    std::chrono::milliseconds requestTimeout{10000};
};
void setRatingPanelTimings(const RatingPanelTimings& timings);
RatingPanelTimings ratingPanelTimings();

class RatingPanel : public QWidget {
    Q_OBJECT
public:
    explicit RatingPanel(platform::ViewController* screen);
    ~RatingPanel() override;

    // Views.
    QLabel* mainInstruction = nullptr;
    QLabel* instructionLbl = nullptr;   // the chosen button's heading
    QLabel* instructionLbl2 = nullptr;  // and its sub-heading
    platform::Button* suggestionBtn = nullptr;  // the action button
    platform::Button* closeButton = nullptr;
    platform::Button* choiceButton(int tag) const;

    // Layout constants (points), applied at the next layout.
    int ratebottomConstraints = kPanelOutOfSight;  // bottom offset; 0 is in place
    int rategoodbtnverticleConstraints = 0;         // the choice row's offset from its resting place
    int maininstrucverticlaconstrints = 12;         // the first instruction's top gap
    int goodBtnHeightConstraints = 72;
    int goodbtnWidthCOnstraints = 72;
    int mainInstrucHeightConstraints = 48;

    // The tag of the chosen button; nothing until one is chosen.
    std::optional<int> currentseletedIndex;

    // Where this app's name comes from (read on a worker thread with each reply).
    std::function<AppInfo()> appInfo = &AppInfo::main;

    // The screen's load: refreshes the user-rated flag, hides the panel and, when the network is
    // reachable, prepares it and asks the rating switch.
    void screenDidLoad();
    // Sets the first instruction, styles the panel and asks the switch.
    void preparePanel();
    // Asks the rating switch; the reply acts on the panel by itself.
    void ratingCallAppList();

    // Actions.
    void rateToolAction(QObject* sender);
    void suggestionClick(QObject* sender);
    void cancelRatingPopup(QObject* sender);

    // What the last reply decided, once it has been applied on the main thread.
    std::optional<RatingDecision> lastDecision() const { return lastDecision_; }
    bool isAskingSwitch() const;
    bool isAnimating() const;
    // The rectangle the panel is laid out at in its screen for the current constants.
    QRect frameInScreen() const;
    // Where it stands once in place, and whether it is there or on its way: the screen then
    // keeps its own controls above it.
    QRect restingFrameInScreen() const;
    bool takesRoom() const { return !isHidden() && targetBottom_ == 0; }

signals:
    // takesRoom() changed: the screen lays itself out again.
    void placementChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyDecision(RatingDecision decision);
    void sendFeedbackMail();
    void showMailAlert(const QString& subject);
    void layoutInScreen();
    void layoutContents();
    void stopAnimation();
    void animateBottomOffset(int to, std::chrono::milliseconds delay, std::chrono::milliseconds duration, bool dissolve);

    QPointer<platform::ViewController> screen_;
    RatingSwitchRequest* request_ = nullptr;
    QAbstractAnimation* animation_ = nullptr;
    QGraphicsOpacityEffect* dissolve_ = nullptr;
    std::optional<RatingDecision> lastDecision_;
    bool mailPending_ = false;  // the desktop is being asked for a mail program
    int targetBottom_ = kPanelOutOfSight;  // where the running or last slide ends
};

}  // namespace vf::result
