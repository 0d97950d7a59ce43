#include "platform/drag_scrolling.h"

#include <QAbstractScrollArea>
#include <QScroller>
#include <QScrollerProperties>

namespace vf::platform {

void enableDragScrolling(QAbstractScrollArea* area) {
    if (!area) return;
    QScroller::grabGesture(area->viewport(), QScroller::LeftMouseButtonGesture);
    QScroller* scroller = QScroller::scroller(area->viewport());
    QScrollerProperties properties = scroller->scrollerProperties();
    // A strip stops at its ends instead of stretching past them.
    properties.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
                               QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    properties.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
                               QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    scroller->setScrollerProperties(properties);
}

}  // namespace vf::platform
