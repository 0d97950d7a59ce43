/*
 * Draws the current image of a shared player and repaints when the player announces a new one.
 * Images are not kept here: paintEvent and videoRect read them from the player when needed. In the
 * other direction, sendSize reports the wanted picture size after a change of player, gravity or
 * view size.
 */
#include "platform/player/player_layer.h"

#include <QPainter>

namespace vf::platform {

PlayerLayer::PlayerLayer(QWidget* parent) : QWidget(parent) {
    // The view may leave parts unpainted, so Qt has to draw what lies behind it first.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

PlayerLayer* PlayerLayer::playerLayerWithPlayer(std::shared_ptr<playback::Player> player, QWidget* parent) {
    auto* layer = new PlayerLayer(parent);
    layer->setPlayer(std::move(player));
    return layer;
}

void PlayerLayer::setPlayer(std::shared_ptr<playback::Player> player) {
    if (player == player_) return;
    // The old player may live on elsewhere and must no longer repaint this view.
    disconnect(connection_);
    player_ = std::move(player);
    if (player_) {
        connection_ = connect(player_.get(), &playback::Player::currentImageChanged, this, qOverload<>(&QWidget::update));
        sendSize();
    }
    update();
}

void PlayerLayer::setVideoGravity(VideoGravity gravity) {
    gravity_ = gravity;
    sendSize();
    update();
}

void PlayerLayer::setBackgroundColor(const QColor& color) {
    background_ = color;
    update();
}

QRect PlayerLayer::videoRect() const {
    if (!player_ || player_->currentImage().isNull()) return {};
    const QSize picture = player_->currentImage().size();
    if (gravity_ == VideoGravity::Resize) return rect();
    // Expanding can exceed the view: 64x48 in 200x100 becomes 200x150, placed at y = -25.
    const QSize fitted =
        picture.scaled(size(), gravity_ == VideoGravity::ResizeAspect ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
    return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void PlayerLayer::sendSize() {
    if (!player_) return;
    // Fill gravity shows a larger picture than the view on one side: ask for that.
    const qreal scale = devicePixelRatioF();
    // Device pixels, not view units: 200x100 at a ratio of 2 asks for 400x200.
    QSize wanted = (QSizeF(size()) * scale).toSize();
    if (gravity_ != VideoGravity::ResizeAspect) wanted = QSize();  // the whole picture is cropped or stretched
    if (wanted.isEmpty()) wanted = QSize();
    player_->setPreferredPictureSize(wanted);
}

void PlayerLayer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    sendSize();
}

void PlayerLayer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (background_.alpha() > 0) painter.fillRect(rect(), background_);
    if (!player_ || player_->currentImage().isNull()) return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipRect(rect());
    painter.drawImage(videoRect(), player_->currentImage());
}

}  // namespace vf::platform
