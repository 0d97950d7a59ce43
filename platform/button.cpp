/*
 * Draws a button in layers: rounded background, then picture, then title. The setters store a
 * value and request a repaint, and paintEvent works out the look from the pressed and selected
 * states. A highlighted picture, if set, shows the press by itself; otherwise the background is
 * darkened and the picture dimmed.
 */
#include "platform/button.h"

#include "platform/accessibility.h"

#include <QFontInfo>
#include <QFontMetrics>

#include <QPainter>
#include <QPainterPath>

namespace vf::platform {

Button::Button(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    // Tab reaches it; a tap leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    installAccessibility();
}

void Button::setImage(const QImage& image, ControlState state) {
    (state == ControlState::Normal ? normal_ : state == ControlState::Highlighted ? highlighted_ : selected_image_) =
        image;
    update();
}

QImage Button::image(ControlState state) const {
    return state == ControlState::Normal ? normal_ : state == ControlState::Highlighted ? highlighted_ : selected_image_;
}

QImage Button::currentImage() const {
    // Pressed wins over selected, so a selected button still shows its highlighted picture while
    // held down.
    if (isDown() && !highlighted_.isNull()) return highlighted_;
    if (selected_ && !selected_image_.isNull()) return selected_image_;
    return normal_;
}

void Button::setTitleColor(const QColor& color) {
    titleColor_ = color;
    update();
}

void Button::setBackgroundColor(const QColor& color) {
    background_ = color;
    update();
}

void Button::setCornerRadius(qreal radius) {
    cornerRadius_ = radius;
    update();
}

void Button::setSelected(bool selected) {
    selected_ = selected;
    update();
}

QSize Button::sizeHint() const {
    // The margin adds 12 px left and right and 6 px above and below the title. A larger normal
    // picture widens the hint; the other states' pictures don't count.
    const QSize text = fontMetrics().size(Qt::TextSingleLine, this->text()) + QSize(24, 12);
    return normal_.isNull() ? text : text.expandedTo(normal_.size());
}

void Button::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds = rect();
    const bool pressedLook = isDown() && highlighted_.isNull();
    if (background_.alpha() > 0) {
        QPainterPath path;
        path.addRoundedRect(bounds, cornerRadius_, cornerRadius_);
        p.fillPath(path, pressedLook ? background_.darker(115) : background_);
    }
    const QImage img = currentImage();
    if (!img.isNull()) {
        QSizeF size = img.size();
        // Fits the picture inside the button, enlarging it if needed: 40x20 in a 100x100 button is
        // drawn at 100x50, centred.
        size.scale(bounds.size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(0, 0), size);
        target.moveCenter(bounds.center());
        if (pressedLook) p.setOpacity(0.6);
        p.drawImage(target, img);
        // Restores full opacity, or the title would be dimmed along with the picture.
        p.setOpacity(1.0);
    }
    if (!text().isEmpty()) {
        // The title lightens only when there is no background to darken.
        p.setPen(pressedLook && background_.alpha() == 0 ? titleColor_.lighter(150) : titleColor_);
        p.setFont(titleFont());
        p.drawText(bounds, Qt::AlignCenter | Qt::TextSingleLine, text());
    }
}

QFont Button::titleFont() const {
    QFont f = font();
    if (text().isEmpty()) return f;
    const int room = width() - 4;
    // pixelSize() is -1 for a font set in points, so QFontInfo supplies the size in use.
    int size = f.pixelSize() > 0 ? f.pixelSize() : QFontInfo(f).pixelSize();
    f.setPixelSize(size);
    while (size > 9 && QFontMetrics(f).horizontalAdvance(text()) > room) f.setPixelSize(--size);
    return f;
}

}  // namespace vf::platform
