#pragma once
// The modal progress indicator: covers a view (its touches are blocked) with a rounded box
// holding a spinner and a text label, e.g. "Please Wait" while a render runs.
//
//   auto* hud = ProgressIndicator::showAddedTo(view(), true);
//   hud->setLabelText(localizedString("Please Wait"));
//   ...
//   ProgressIndicator::hideFor(view(), true);   // on the main queue, when the render completes
#include <QColor>
#include <QSize>
#include <QWidget>

class QLabel;
class QTimer;

namespace vf::platform {

class ProgressIndicator : public QWidget {
    Q_OBJECT
public:
    // Adds an indicator over `view` and shows it. nullptr for a null view.
    static ProgressIndicator* showAddedTo(QWidget* view, bool animated);
    // Hides and removes the topmost indicator over `view`; false when there is none.
    static bool hideFor(QWidget* view, bool animated);
    // The topmost indicator over `view`, or nullptr.
    static ProgressIndicator* indicatorFor(QWidget* view);

    explicit ProgressIndicator(QWidget* view);

    QString labelText() const;
    void setLabelText(const QString& text);
    QColor labelColor() const;
    void setLabelColor(const QColor& color);
    // The box is at least this large (0 x 0 unless set).
    QSize minSize() const { return minSize_; }
    void setMinSize(QSize size);
    QRect boxGeometry() const { return box_; }

    // Hides, then deletes itself.
    void hideAnimated(bool animated);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void layoutBox();

    QLabel* label_;
    QTimer* spin_;
    int angle_ = 0;
    QSize minSize_;
    QRect box_;
};

}  // namespace vf::platform
