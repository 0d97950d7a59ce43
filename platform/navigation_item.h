#pragma once
// What a screen shows in the navigation bar while it is on top: its title and optional
// buttons on either side.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace vf::platform {

class NavigationItem : public QObject {
    Q_OBJECT
public:
    explicit NavigationItem(QObject* parent = nullptr) : QObject(parent) {}

    QString title() const { return title_; }
    void setTitle(const QString& title);

    // Views placed at the bar's left and right ends (the bar takes them while the screen is on top).
    QWidget* leftBarButtonItem() const { return left_; }
    void setLeftBarButtonItem(QWidget* view);
    QWidget* rightBarButtonItem() const { return right_; }
    void setRightBarButtonItem(QWidget* view);

    bool hidesBackButton() const { return hidesBack_; }
    void setHidesBackButton(bool hides);

signals:
    void changed();

private:
    QString title_;
    QPointer<QWidget> left_, right_;
    bool hidesBack_ = false;
};

}  // namespace vf::platform
