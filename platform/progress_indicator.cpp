#include "platform/progress_indicator.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QTimer>

namespace vf::platform {
namespace {
constexpr int kSpinnerSize = 37;
constexpr int kMargin = 20;
constexpr int kAnimationMs = 200;
}  // namespace

ProgressIndicator* ProgressIndicator::showAddedTo(QWidget* view, bool animated) {
    if (!view) return nullptr;
    auto* hud = new ProgressIndicator(view);
    hud->show();
    hud->raise();
    if (animated) {
        auto* effect = new QGraphicsOpacityEffect(hud);
        hud->setGraphicsEffect(effect);
        auto* fade = new QPropertyAnimation(effect, "opacity", hud);
        fade->setDuration(kAnimationMs);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        QObject::connect(fade, &QAbstractAnimation::finished, hud, [hud] { hud->setGraphicsEffect(nullptr); });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
    return hud;
}

ProgressIndicator* ProgressIndicator::indicatorFor(QWidget* view) {
    if (!view) return nullptr;
    const QObjectList children = view->children();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        auto* hud = qobject_cast<ProgressIndicator*>(*it);
        if (hud && !hud->property("vfHiding").toBool()) return hud;
    }
    return nullptr;
}

bool ProgressIndicator::hideFor(QWidget* view, bool animated) {
    ProgressIndicator* hud = indicatorFor(view);
    if (!hud) return false;
    hud->hideAnimated(animated);
    return true;
}

ProgressIndicator::ProgressIndicator(QWidget* view)
    : QWidget(view), label_(new QLabel(this)), spin_(new QTimer(this)) {
    setGeometry(view->rect());
    view->installEventFilter(this);  // follows the view's size
    label_->setAlignment(Qt::AlignCenter);
    label_->setWordWrap(true);
    QFont f = label_->font();
    f.setPixelSize(16);
    f.setWeight(QFont::DemiBold);
    label_->setFont(f);
    setLabelColor(Qt::black);
    spin_->setInterval(80);
    connect(spin_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + 30) % 360;
        update(box_);
    });
    spin_->start();
    layoutBox();
}

QString ProgressIndicator::labelText() const { return label_->text(); }

void ProgressIndicator::setLabelText(const QString& text) {
    label_->setText(text);
    layoutBox();
}

QColor ProgressIndicator::labelColor() const { return label_->palette().color(QPalette::WindowText); }

void ProgressIndicator::setLabelColor(const QColor& color) {
    QPalette pal = label_->palette();
    pal.setColor(QPalette::WindowText, color);
    label_->setPalette(pal);
}

void ProgressIndicator::setMinSize(QSize size) {
    minSize_ = size;
    layoutBox();
}

void ProgressIndicator::hideAnimated(bool animated) {
    if (property("vfHiding").toBool()) return;
    setProperty("vfHiding", true);
    spin_->stop();
    if (!animated) {
        hide();
        deleteLater();
        return;
    }
    auto* effect = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", this);
    fade->setDuration(kAnimationMs);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    connect(fade, &QAbstractAnimation::finished, this, [this] {
        hide();
        deleteLater();
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void ProgressIndicator::layoutBox() {
    const int textWidth = label_->text().isEmpty() ? 0 : qMin(width() - 4 * kMargin, 240);
    const int textHeight = label_->text().isEmpty() ? 0 : label_->heightForWidth(qMax(1, textWidth));
    QSize box(qMax(kSpinnerSize, textWidth) + 2 * kMargin,
              kSpinnerSize + (textHeight > 0 ? textHeight + 8 : 0) + 2 * kMargin);
    if (textWidth > 0) box.setWidth(qMax(kSpinnerSize, label_->sizeHint().width()) + 2 * kMargin);
    box = box.expandedTo(minSize_).boundedTo(size());
    box_ = QRect(QPoint((width() - box.width()) / 2, (height() - box.height()) / 2), box);
    label_->setGeometry(box_.left() + kMargin / 2, box_.top() + kMargin + kSpinnerSize + 8,
                        box_.width() - kMargin, qMax(0, textHeight));
    update();
}

bool ProgressIndicator::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        layoutBox();
    }
    return QWidget::eventFilter(watched, event);
}

void ProgressIndicator::mousePressEvent(QMouseEvent* event) { event->accept(); }  // modal

void ProgressIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0, 0, 0, 40));
    QPainterPath path;
    path.addRoundedRect(QRectF(box_), 10, 10);
    p.fillPath(path, QColor(236, 236, 236, 245));
    // Twelve spokes, the leading one darkest.
    const QPointF centre(box_.center().x() + 0.5, box_.top() + kMargin + kSpinnerSize / 2.0);
    p.translate(centre);
    p.rotate(angle_);
    for (int i = 0; i < 12; ++i) {
        p.setPen(QPen(QColor(60, 60, 60, 255 - i * 18), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, -kSpinnerSize / 2.0 + 3), QPointF(0, -kSpinnerSize / 4.0));
        p.rotate(-30);
    }
}

}  // namespace vf::platform
