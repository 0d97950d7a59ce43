#pragma once
// An alert: a title, a message and buttons, shown over the presenting screen (which stays
// visible, dimmed). Tapping a button dismisses the alert, then runs that action's handler.
//
//   auto* alert = AlertController::alertControllerWithTitle("Title", "Message");
//   alert->addAction(AlertAction{"OK", AlertActionStyle::Default, [](const AlertAction&) { ... }});
//   screen->presentViewController(alert, true);
#include "platform/view_controller.h"

#include <QList>
#include <QString>

#include <functional>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace vf::platform {

enum class AlertActionStyle { Default, Cancel, Destructive };
enum class AlertControllerStyle { Alert, ActionSheet };

struct AlertAction {
    QString title;
    AlertActionStyle style = AlertActionStyle::Default;
    std::function<void(const AlertAction&)> handler;
};

class AlertController : public ViewController {
    Q_OBJECT
public:
    static AlertController* alertControllerWithTitle(const QString& title, const QString& message,
                                                     AlertControllerStyle style = AlertControllerStyle::Alert);

    AlertController(const QString& title, const QString& message, AlertControllerStyle style);

    QString title() const { return title_; }
    QString message() const { return message_; }
    AlertControllerStyle preferredStyle() const { return style_; }

    // Adds a button; a second Cancel action is ignored (an alert has at most one).
    void addAction(AlertAction action);
    const QList<AlertAction>& actions() const { return actions_; }
    // The button of action `index` (in the order added), or nullptr.
    QAbstractButton* buttonForAction(int index) const;

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Escape answers with the Cancel action; so does a click outside an action sheet's card.
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void tapped(int index);
    int cancelIndex() const;
    bool pressedOutsideCard_ = false;
    void placeCard();

    QString title_, message_;
    AlertControllerStyle style_;
    QList<AlertAction> actions_;
    QList<QAbstractButton*> buttons_;
    QWidget* card_ = nullptr;
    bool handled_ = false;
};

}  // namespace vf::platform
