#pragma once
// View tags: an integer on any widget (0 unless set), and the depth-first lookup of a tag in a
// view tree that checks the view itself first, then each subview's tree in order.
#include <QWidget>

namespace vf::platform {

void setViewTag(QWidget* view, int tag);
int viewTag(const QWidget* view);

// The first view with `tag` in `root`'s tree, or nullptr (also for a null root).
QWidget* viewWithTag(QWidget* root, int tag);

}  // namespace vf::platform
