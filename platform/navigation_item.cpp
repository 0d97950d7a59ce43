/*
 * Each setter stores its value and then emits changed, even for an equal value, so that a listener
 * can read the item again.
 */
#include "platform/navigation_item.h"

namespace vf::platform {

void NavigationItem::setTitle(const QString& title) {
    title_ = title;
    emit changed();
}

void NavigationItem::setLeftBarButtonItem(QWidget* view) {
    left_ = view;
    emit changed();
}

void NavigationItem::setRightBarButtonItem(QWidget* view) {
    right_ = view;
    emit changed();
}

void NavigationItem::setHidesBackButton(bool hides) {
    hidesBack_ = hides;
    emit changed();
}

}  // namespace vf::platform
