/*
 * Builds the picture cell's child views, keeps the picture's frame equal to the cell's bounds on
 * every resize, and drops the picture on reuse.
 */
#include "VideoResources/CustomFlowLayout/image_collection_view_cell.h"

#include "platform/button.h"
#include "platform/image_view.h"

namespace vf::videoresources {

ImageCollectionViewCell::ImageCollectionViewCell(QWidget* parent)
    : CollectionViewCell(parent),
      imageView_(new platform::ImageView(this)),
      cancelbutton_(new platform::Button(this)),
      pausebutton_(new platform::Button(this)),
      Savebutton_(new platform::Button(this)) {
    imageView_->setContentMode(platform::ContentMode::ScaleAspectFit);
    for (platform::Button* b : {cancelbutton_, pausebutton_, Savebutton_}) b->hide();
}

void ImageCollectionViewCell::prepareForReuse() {
    CollectionViewCell::prepareForReuse();
    // The data source may set no picture for the next item, which would then show the previous
    // item's.
    imageView_->setImage(QImage());
}

void ImageCollectionViewCell::resizeEvent(QResizeEvent* event) {
    CollectionViewCell::resizeEvent(event);
    imageView_->setGeometry(rect());
}

}  // namespace vf::videoresources
