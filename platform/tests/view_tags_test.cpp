// viewWithTag: the view itself first, then depth-first through the subviews in order.
#include "platform/view_tags.h"

#include <QWidget>

#include "testsupport/qt_printers.h"

#include <gtest/gtest.h>

namespace vf::platform {
namespace {

TEST(ViewTagsTest, DepthFirstSelfFirstAndTagsSurviveMoves) {
    QWidget root;
    auto* a = new QWidget(&root);
    auto* a1 = new QWidget(a);
    auto* b = new QWidget(&root);
    setViewTag(a1, 7);
    setViewTag(b, 7);
    EXPECT_EQ(viewWithTag(&root, 7), a1) << "the deeper view in the first subtree wins over a later sibling";

    setViewTag(&root, 7);
    EXPECT_EQ(viewWithTag(&root, 7), &root) << "the view itself is checked first";
    EXPECT_EQ(viewWithTag(&root, 0), a) << "untagged views have tag 0";
    setViewTag(&root, 1);

    a1->setParent(b);  // reparented views keep their tag
    a1->hide();        // hidden views are still found
    EXPECT_EQ(viewTag(a1), 7);
    EXPECT_EQ(viewWithTag(b, 7), b);
    setViewTag(b, 2);
    EXPECT_EQ(viewWithTag(&root, 7), a1);
    EXPECT_EQ(viewWithTag(&root, 99), nullptr);
    EXPECT_EQ(viewWithTag(nullptr, 7), nullptr);
}

}  // namespace
}  // namespace vf::platform
