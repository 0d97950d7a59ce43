/*
 * Every cell calls installAccessibility() as it is constructed, subclasses included.
 */
#include "platform/collection_view_cell.h"

#include "platform/accessibility.h"

namespace vf::platform {

CollectionViewCell::CollectionViewCell(QWidget* parent) : QWidget(parent) { installAccessibility(); }

}  // namespace vf::platform
