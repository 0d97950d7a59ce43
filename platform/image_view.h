#pragma once
// A view that shows one picture, scaled by its content mode. A null image shows nothing.
#include <QImage>
#include <QWidget>

namespace vf::platform {

enum class ContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Center };

class ImageView : public QWidget {
    Q_OBJECT
public:
    explicit ImageView(QWidget* parent = nullptr);

    const QImage& image() const { return image_; }
    void setImage(const QImage& image);

    ContentMode contentMode() const { return mode_; }
    void setContentMode(ContentMode mode);

    // Radius of rounded corners that clip the picture (0: square).
    void setCornerRadius(qreal radius);

    // Opacity the picture is drawn with, 0..1 (1 unless set).
    qreal alpha() const { return alpha_; }
    void setAlpha(qreal alpha);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    ContentMode mode_ = ContentMode::ScaleToFill;
    qreal cornerRadius_ = 0;
    qreal alpha_ = 1.0;
};

}  // namespace vf::platform
