#pragma once
// The three-column grid: square items whose side is (grid width - 20) / 3, 5 points apart,
// scrolling vertically. The width is read on every call, so the grid follows its view's width.
#include "platform/collection_view_flow_layout.h"

namespace vf::videoresources {

class CustomImageFlowLayout : public platform::CollectionViewFlowLayout {
public:
    CustomImageFlowLayout();
    QSizeF itemSize() const override;
};

}  // namespace vf::videoresources
