#pragma once
// A view that only draws a player's picture, fitted by its video gravity over an optional
// background colour. It tells the player the size it shows pictures at, so pictures are
// decoded and filtered at that size.
//
//   auto* layer = new PlayerLayer(parentView);
//   layer->setGeometry(20, 20, w - 40, h - 40);
//   layer->setPlayer(player);
#include <QColor>
#include <QWidget>
#include <memory>

#include "media/playback/player.h"

namespace vf::platform {

enum class VideoGravity { ResizeAspect, ResizeAspectFill, Resize };

class PlayerLayer : public QWidget {
    Q_OBJECT
public:
    explicit PlayerLayer(QWidget* parent = nullptr);
    static PlayerLayer* playerLayerWithPlayer(std::shared_ptr<playback::Player> player, QWidget* parent = nullptr);

    const std::shared_ptr<playback::Player>& player() const { return player_; }
    void setPlayer(std::shared_ptr<playback::Player> player);

    VideoGravity videoGravity() const { return gravity_; }
    void setVideoGravity(VideoGravity gravity);
    // Transparent unless set.
    QColor backgroundColor() const { return background_; }
    void setBackgroundColor(const QColor& color);

    // Where the picture is drawn, in the view's coordinates (empty before the first picture).
    QRect videoRect() const;
    bool isReadyForDisplay() const { return player_ && !player_->currentImage().isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void sendSize();
    std::shared_ptr<playback::Player> player_;
    QMetaObject::Connection connection_;
    VideoGravity gravity_ = VideoGravity::ResizeAspect;
    QColor background_ = Qt::transparent;
};

}  // namespace vf::platform
