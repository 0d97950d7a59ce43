#pragma once
// The ring drawn around the control that has the keyboard focus: one overlay over the whole
// window (taps go through it), so every kind of control shows the same ring.
#include <QPointer>
#include <QWidget>

namespace vf::platform {

class FocusRing : public QWidget {
    Q_OBJECT
public:
    explicit FocusRing(QWidget* window);
    // Follows `control` (nullptr: hides). Moves, resizes and the hiding of the control or of a
    // view it sits in move the ring with it.
    void follow(QWidget* control);
    QWidget* followed() const { return control_; }
    // Where the ring is drawn around, in the window (empty while hidden).
    QRect ringRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void watchChain(bool watch);
    QPointer<QWidget> control_;
    QList<QPointer<QWidget>> watched_;
    QRect ring_;
};

}  // namespace vf::platform
