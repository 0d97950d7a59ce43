// The shared grid: three square columns that follow the view's width, and cells that come
// back from reuse without the previous picture.
#include "VideoResources/CustomFlowLayout/custom_image_flow_layout.h"
#include "VideoResources/CustomFlowLayout/image_collection_view_cell.h"
#include "platform/collection_view.h"
#include "platform/button.h"
#include "platform/image_view.h"
#include "testsupport/qt_printers.h"

#include <QApplication>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace vf::videoresources {
namespace {

// Stands in for a screen's data: 90 items make 30 rows of three, enough to scroll the first row
// well out of view.
class Pictures : public platform::CollectionViewDataSource {
public:
    int numberOfItemsInSection(platform::CollectionView*, int) override { return 90; }
    platform::CollectionViewCell* cellForItemAtIndexPath(platform::CollectionView* view, int item) override {
        auto* cell = static_cast<ImageCollectionViewCell*>(
            view->dequeueReusableCellWithReuseIdentifier(kImageCellReuseIdentifier, item));
        if (item < 3) {  // only the first row has pictures, so a reused cell must come back empty
            QImage img(10, 10, QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::blue);
            cell->imageView()->setImage(img);
        }
        return cell;
    }
};

TEST(CustomImageFlowLayoutTest, ThreeSquareColumnsFollowTheWidth) {
    platform::CollectionView view(std::make_unique<CustomImageFlowLayout>());
    auto* layout = view.collectionViewLayout();
    EXPECT_EQ(layout->minimumLineSpacing, 5);
    EXPECT_EQ(layout->minimumInteritemSpacing, 5);
    EXPECT_EQ(layout->scrollDirection, platform::ScrollDirection::Vertical);
    // The sides follow from (width - 20) / 3: 320 gives 100, 395 gives 125, and 375 gives 118.33,
    // a side that is not a whole number.
    const struct {
        int width;
        qreal side;
    } cases[] = {{320, 100}, {395, 125}, {375, 355.0 / 3}};
    for (const auto& c : cases) {
        // The same layout object is asked again after each resize, so a side kept from the
        // previous width would fail here.
        view.resize(c.width, 400);
        EXPECT_EQ(layout->itemSize(), QSizeF(c.side, c.side)) << c.width;
        const auto frames = layout->framesForItems(4, view.size());
        EXPECT_DOUBLE_EQ(frames[0].left(), 0);
        // At 320 the three items take 300, so reaching the right edge means the remaining 20 goes
        // into the two gaps, more than the minimum of 5 each.
        EXPECT_DOUBLE_EQ(frames[2].right(), c.width) << "three columns span the width";
        EXPECT_DOUBLE_EQ(frames[3].top(), c.side + 5) << "the fourth item starts the second row";
    }
}

TEST(ImageCollectionViewCellTest, ReusedCellShowsNoImageUntilSetAgain) {
    platform::CollectionView view(std::make_unique<CustomImageFlowLayout>());
    view.registerCell(kImageCellReuseIdentifier, [] { return new ImageCollectionViewCell; });
    Pictures data;
    view.setDataSource(&data);
    view.resize(320, 320);
    view.show();
    view.reloadData();
    auto* first = static_cast<ImageCollectionViewCell*>(view.cellForItemAtIndexPath(0));
    ASSERT_NE(first, nullptr);
    // Proves that the cell had a picture to lose; otherwise the null checks after scrolling would
    // pass without testing reuse.
    EXPECT_FALSE(first->imageView()->image().isNull());
    EXPECT_EQ(first->reuseIdentifier(), "cvcell");
    EXPECT_TRUE(first->cancelbutton()->isHidden());

    // A row is 100 high plus 5 of spacing at this width, so the offset of 2100 puts row 20 on top.
    // The items in view then start at 60, far past the three that get a picture.
    view.verticalScrollBar()->setValue(105 * 20);  // the first rows leave; their cells are reused
    bool sawReusedFirstCell = false;
    for (platform::CollectionViewCell* c : view.visibleCells()) {
        auto* cell = static_cast<ImageCollectionViewCell*>(c);
        EXPECT_TRUE(cell->imageView()->image().isNull()) << "item " << view.indexPathForCell(cell);
        // Comparing pointers shows that the very cell that held item 0's picture is among those
        // checked, so its null image comes from reuse and not from a newly made cell.
        sawReusedFirstCell |= cell == first;
    }
    EXPECT_TRUE(sawReusedFirstCell);
}

}  // namespace
}  // namespace vf::videoresources

int main(int argc, char** argv) {
    // Qt picks its platform plugin when the application object is constructed, so this has to come
    // first; the tests then need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
