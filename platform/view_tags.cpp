/*
 * Keeps the tag as a dynamic property, so any widget can carry one without a subclass, and finds
 * it by recursion.
 */
#include "platform/view_tags.h"

#include <QVariant>

namespace vf::platform {
namespace {
constexpr const char* kTagProperty = "vfViewTag";
}

void setViewTag(QWidget* view, int tag) {
    if (view) view->setProperty(kTagProperty, tag);
}

int viewTag(const QWidget* view) { return view ? view->property(kTagProperty).toInt() : 0; }

QWidget* viewWithTag(QWidget* root, int tag) {
    if (!root) return nullptr;
    // An untagged view reads as 0, so a search for 0 stops at the first untagged view.
    if (viewTag(root) == tag) return root;
    for (QObject* child : root->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        // Dialogs and other child windows count as separate trees.
        if (!w || w->isWindow()) continue;
        if (QWidget* found = viewWithTag(w, tag)) return found;
    }
    return nullptr;
}

}  // namespace vf::platform
