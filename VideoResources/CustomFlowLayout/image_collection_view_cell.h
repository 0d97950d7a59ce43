#pragma once
// The grid's picture cell, dequeued under "cvcell". Its picture fills the cell; reuse clears it.
// The three buttons are part of the cell's layout but hidden and unused.
#include "platform/collection_view_cell.h"

namespace vf::platform {
class Button;
class ImageView;
}  // namespace vf::platform

namespace vf::videoresources {

inline constexpr const char* kImageCellReuseIdentifier = "cvcell";

class ImageCollectionViewCell : public platform::CollectionViewCell {
    Q_OBJECT
public:
    explicit ImageCollectionViewCell(QWidget* parent = nullptr);

    platform::ImageView* imageView() const { return imageView_; }
    platform::Button* cancelbutton() const { return cancelbutton_; }
    platform::Button* pausebutton() const { return pausebutton_; }
    platform::Button* Savebutton() const { return Savebutton_; }

    void prepareForReuse() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    platform::ImageView* imageView_;
    platform::Button* cancelbutton_;
    platform::Button* pausebutton_;
    platform::Button* Savebutton_;
};

}  // namespace vf::videoresources
