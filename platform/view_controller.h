#pragma once
// The base of every screen: a widget with a load-once / appear / disappear life cycle, modal
// presentation of another screen over it, storyboard transitions and a navigation item.
//
// Life cycle: viewDidLoad runs once, the first time the screen is shown or
// loadViewIfNeeded() is called, after the presenter has set the screen's inputs. Then
// viewWillAppear / viewDidAppear and viewWillDisappear / viewDidDisappear run around each
// transition that shows or covers the screen. Overrides call the base implementation.
//
// Ownership: presentViewController takes the presented screen (it becomes a child of the
// window); dismissal deletes it once its completion has run. Hold presented screens in
// QPointer when you keep a reference.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace vf::platform {

class NavigationController;
class NavigationItem;
class Storyboard;
struct StoryboardSegue;

enum class ModalPresentationStyle {
    FullScreen = 0,
    PageSheet = 1,
    FormSheet = 2,
    CurrentContext = 3,
    OverFullScreen = 5,     // the presenter stays visible underneath
    OverCurrentContext = 6, // the presenter stays visible underneath
};

enum class ModalTransitionStyle { CoverVertical, CrossDissolve };

class ViewController : public QWidget {
    Q_OBJECT
public:
    explicit ViewController(QWidget* parent = nullptr);
    ~ViewController() override;

    // Runs viewDidLoad once if it has not run yet.
    void loadViewIfNeeded();
    bool isViewLoaded() const { return loaded_; }

    // Life-cycle hooks; overrides call the base implementation.
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) { (void)animated; }
    virtual void viewDidAppear(bool animated) { (void)animated; }
    virtual void viewWillDisappear(bool animated) { (void)animated; }
    virtual void viewDidDisappear(bool animated) { (void)animated; }

    // Presents `screen` over this one (covering the window). Does nothing, with a log line,
    // when this screen already presents another one. The completion runs on the main queue
    // after the transition ends.
    void presentViewController(ViewController* screen, bool animated, std::function<void()> completion = {});
    // Dismisses the screen this one presents, or else this screen if it was presented. Any
    // screens presented above the dismissed one go with it. The completion runs afterwards
    // (also when there is nothing to dismiss).
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
    ViewController* presentedViewController() const { return presented_; }
    ViewController* presentingViewController() const { return presenting_; }
    bool isBeingPresented() const { return transitioning_; }

    ModalPresentationStyle modalPresentationStyle() const { return presentationStyle_; }
    void setModalPresentationStyle(ModalPresentationStyle style) { presentationStyle_ = style; }
    ModalTransitionStyle modalTransitionStyle() const { return transitionStyle_; }
    void setModalTransitionStyle(ModalTransitionStyle style) { transitionStyle_ = style; }

    // The storyboard this screen came from (the main storyboard unless set).
    Storyboard* storyboard() const;
    void setStoryboard(Storyboard* storyboard) { storyboard_ = storyboard; }

    // Runs the storyboard transition `identifier`: makes its destination, calls
    // prepareForSegue:sender: on this screen, then presents the destination animated.
    // False, with a log line, when the storyboard has no such transition.
    bool performSegueWithIdentifier(const QString& identifier, QObject* sender);
    virtual void prepareForSegue(StoryboardSegue& segue, QObject* sender) {
        (void)segue;
        (void)sender;
    }

    NavigationItem* navigationItem();
    // The navigation controller whose stack holds this screen, or nullptr.
    NavigationController* navigationController() const;

    // Runs the appearance hooks of this screen and the child screens it shows.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition(bool appearing, bool animated);

    // The topmost screen presented from this one (this screen when it presents nothing).
    ViewController* topPresentedViewController();

protected:
    // Child screens that appear and disappear with this one (a container shows its visible child).
    virtual QList<ViewController*> appearanceChildren() const { return {}; }
    void showEvent(QShowEvent* event) override;

private:
    friend class NavigationController;
    // The screen whose appearance hooks stand for this one (its outermost container).
    ViewController* appearanceRoot();
    void finishDismissal(ViewController* dismissed, std::function<void()> completion, bool animated);

    bool loaded_ = false;
    bool transitioning_ = false;
    bool dismissing_ = false;
    QPointer<ViewController> presented_;
    QPointer<ViewController> presenting_;
    ModalPresentationStyle presentationStyle_ = ModalPresentationStyle::FullScreen;
    ModalTransitionStyle transitionStyle_ = ModalTransitionStyle::CoverVertical;
    Storyboard* storyboard_ = nullptr;
    NavigationItem* navigationItem_ = nullptr;
    QPointer<NavigationController> navigationController_;
};

}  // namespace vf::platform
