#pragma once
// A push button with a picture and/or a title for each state (normal, highlighted while
// pressed, selected), an optional filled rounded background, and a view tag.
#include <QAbstractButton>
#include <QColor>
#include <QImage>

namespace vf::platform {

enum class ControlState { Normal, Highlighted, Selected };

class Button : public QAbstractButton {
    Q_OBJECT
public:
    explicit Button(QWidget* parent = nullptr);

    void setImage(const QImage& image, ControlState state = ControlState::Normal);
    QImage image(ControlState state) const;
    // The picture drawn right now (falls back to the normal picture).
    QImage currentImage() const;

    void setTitle(const QString& title) { setText(title); }
    QString title() const { return text(); }
    void setTitleColor(const QColor& color);
    // The font the title is drawn in: the button's font, set smaller (down to 9 px) when the
    // title would not fit the button's width, so a narrow screen shows the whole word.
    QFont titleFont() const;
    QColor titleColor() const { return titleColor_; }

    void setBackgroundColor(const QColor& color);
    QColor backgroundColor() const { return background_; }
    void setCornerRadius(qreal radius);

    // The selected state (as a control's `selected`), independent of checkability.
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage normal_, highlighted_, selected_image_;
    QColor titleColor_{0, 122, 255};
    QColor background_{Qt::transparent};
    qreal cornerRadius_ = 0;
    bool selected_ = false;
};

}  // namespace vf::platform
