#include "platform/collection_view_cell.h"

namespace vf::platform {

CollectionViewCell::CollectionViewCell(QWidget* parent) : QWidget(parent) {}

}  // namespace vf::platform
