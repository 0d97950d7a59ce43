// The grid view: only cells in view exist, cells that scroll away are reused, taps select.
#include "platform/collection_view.h"
#include "platform/tests/ui_helpers.h"

#include <QLabel>
#include <QScrollBar>
#include <QSet>

#include "testsupport/qt_printers.h"
#include "testsupport/screen_taps.h"

#include <gtest/gtest.h>

namespace vf::platform {
namespace {

// Scrolls a grid of 300 items and counts cells to show that they are recycled. The factory given
// to registerCell counts the cells made, while each NumberCell counts its own returns through
// prepareForReuse. Numbers is both data source and delegate: it writes the item number into a cell
// and records the taps.
class NumberCell : public CollectionViewCell {
public:
    NumberCell() : label(new QLabel(this)) {}
    void prepareForReuse() override {
        CollectionViewCell::prepareForReuse();
        ++reuses;
        label->clear();
    }
    QLabel* label;
    int reuses = 0;
};

class Numbers : public CollectionViewDataSource, public CollectionViewDelegate {
public:
    int numberOfItemsInSection(CollectionView*, int) override { return count; }
    CollectionViewCell* cellForItemAtIndexPath(CollectionView* view, int item) override {
        // The cast holds because the factory registered for "cell" makes nothing but NumberCell.
        auto* cell = static_cast<NumberCell*>(view->dequeueReusableCellWithReuseIdentifier("cell", item));
        cell->label->setText(QString::number(item));
        return cell;
    }
    void didSelectItemAtIndexPath(CollectionView*, int item) override { selected << item; }
    int count = 300;
    QList<int> selected;
};

TEST(CollectionViewTest, MakesOnlyVisibleCellsAndReusesThemWhenScrolling) {
    auto layout = std::make_unique<CollectionViewFlowLayout>();
    layout->setItemSize({100, 100});
    layout->minimumInteritemSpacing = 5;
    layout->minimumLineSpacing = 5;
    CollectionView view(std::move(layout));
    Numbers data;
    int made = 0;
    view.registerCell("cell", [&] {
        ++made;
        return new NumberCell;
    });
    view.setDataSource(&data);
    view.setDelegate(&data);
    view.resize(320, 480);
    view.show();
    view.reloadData();

    // 320 wide: three columns of 100, spread over the width; rows 105 apart.
    EXPECT_EQ(view.layoutFrameForItem(0), QRectF(0, 0, 100, 100));
    // Three cells leave 320 - 300 = 20 points for two gaps, so each gap is 10 rather than the
    // minimum 5, and column 2 starts at 2 * 110 = 220.
    EXPECT_EQ(view.layoutFrameForItem(2), QRectF(220, 0, 100, 100));
    EXPECT_EQ(view.layoutFrameForItem(3), QRectF(0, 105, 100, 100));
    const int firstScreen = made;
    // 480 / 105 is about 4.6, so at most five rows of three show at the top.
    EXPECT_LE(firstScreen, 15) << "only the rows in view get cells";
    EXPECT_EQ(view.visibleCells().size(), firstScreen);

    // Forty rows down, item 40 * 3 = 120 is the first in view.
    view.verticalScrollBar()->setValue(105 * 40);
    auto* cell = static_cast<NumberCell*>(view.cellForItemAtIndexPath(120));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->label->text(), "120");
    EXPECT_EQ(view.cellForItemAtIndexPath(0), nullptr);
    // One extra row of three is allowed for, since a scrolled view can cut a row at both ends.
    EXPECT_LE(made, firstScreen + 3) << "scrolled-away cells are reused, not remade";
    EXPECT_EQ(cell->reuses, 1);

    vf::test::tapAt(cell, QPoint(50, 50));
    EXPECT_EQ(data.selected, QList<int>{120});

    // The view learns of the new count only through reloadData.
    data.count = 2;
    view.reloadData();
    EXPECT_EQ(view.numberOfItems(), 2);
    EXPECT_EQ(view.visibleCells().size(), 2);
}

}  // namespace
}  // namespace vf::platform
