/*
 * Derives the size of the grid's square items from the collection view's current width.
 */
#include "VideoResources/CustomFlowLayout/custom_image_flow_layout.h"

#include "platform/collection_view.h"

namespace vf::videoresources {

CustomImageFlowLayout::CustomImageFlowLayout() {
    minimumLineSpacing = 5;
    minimumInteritemSpacing = 5;
    scrollDirection = platform::ScrollDirection::Vertical;
}

QSizeF CustomImageFlowLayout::itemSize() const {
    const platform::CollectionView* view = collectionView();
    if (!view) return {0, 0};
    // At 320 wide the side is (320 - 20) / 3 = 100; below 20 the clamp gives 0 instead of a
    // negative side.
    const qreal side = qMax<qreal>(0, (view->width() - 20.0) / 3.0);
    return {side, side};
}

}  // namespace vf::videoresources
