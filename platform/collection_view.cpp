/*
 * Shows the items of one section as child widgets of a scrolled content widget and asks for cells
 * only for the items in view. reloadData() fetches the item count; layoutCells() then takes the
 * frames from the layout, pools the cells that left the view and asks the data source for those
 * not yet there. Scrolling and resizing lead back to layoutCells(). Arrow keys go through
 * focusItem() and taps through selectItemAtIndexPath(), and both move current_, the keyboard's
 * place. The data source has to be set before reloadData(), or the count is 0.
 */
#include "platform/collection_view.h"

#include <QEvent>
#include <QKeyEvent>

#include <algorithm>
#include <cmath>
#include <QMouseEvent>
#include <QScrollBar>

namespace vf::platform {

CollectionView::CollectionView(std::unique_ptr<CollectionViewFlowLayout> layout, QWidget* parent)
    : QScrollArea(parent),
      layout_(layout ? std::move(layout) : std::make_unique<CollectionViewFlowLayout>()),
      content_(new QWidget) {
    layout_->view_ = this;
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);  // its cells are the Tab stop
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    setWidget(content_);
    // A mouse release that a cell does not accept travels up to its parent content_, where
    // eventFilter() picks it up.
    content_->installEventFilter(this);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { layoutCells(); });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { layoutCells(); });
}

// The layout is destroyed after this body, so its pointer back to the view is cleared first.
CollectionView::~CollectionView() { layout_->view_ = nullptr; }

void CollectionView::registerCell(const QString& reuseIdentifier, CellFactory factory) {
    factories_.insert(reuseIdentifier, std::move(factory));
}

CollectionViewCell* CollectionView::dequeueReusableCellWithReuseIdentifier(const QString& reuseIdentifier, int item) {
    (void)item;
    auto& pool = pool_[reuseIdentifier];
    if (!pool.isEmpty()) {
        CollectionViewCell* cell = pool.takeLast();
        // Deselected first, so an override of prepareForReuse() has the last word on the cell's
        // state.
        cell->setSelected(false);
        cell->prepareForReuse();
        return cell;
    }
    const CellFactory factory = factories_.value(reuseIdentifier);
    if (!factory) return nullptr;
    CollectionViewCell* cell = factory();
    if (!cell) return nullptr;
    // recycle() chooses the pool by this identifier.
    cell->reuseIdentifier_ = reuseIdentifier;
    cell->setParent(content_);
    return cell;
}

void CollectionView::reloadData() {
    // keys() returns a copy, so recycle() can take entries out of visible_ during the loop.
    for (int item : visible_.keys()) recycle(item);
    count_ = dataSource_ ? qMax(0, dataSource_->numberOfItemsInSection(this, 0)) : 0;
    // With 5 items left, a current_ of 7 becomes 4; with none it becomes 0.
    current_ = std::clamp(current_, 0, qMax(0, count_ - 1));
    layoutCells();
}

void CollectionView::recycle(int item) {
    // An item without a cell gives nullptr and is skipped. A pooled cell is only hidden and stays
    // a child of content_.
    CollectionViewCell* cell = visible_.take(item);
    if (!cell) return;
    cell->hide();
    pool_[cell->reuseIdentifier_] << cell;
}

int CollectionView::indexPathForCell(const CollectionViewCell* cell) const {
    for (auto it = visible_.cbegin(); it != visible_.cend(); ++it)
        if (it.value() == cell) return it.key();
    return -1;
}

QRectF CollectionView::layoutFrameForItem(int item) const { return frames_.value(item); }

void CollectionView::scrollToItem(int item) {
    if (item < 0 || item >= frames_.size()) return;
    const QRectF f = frames_[item];
    // Half the item's size as margin around its centre covers the whole item: a 50 x 50 item at
    // (60, 120) has its centre at (85, 145), and margins of 25 reach from 60 to 110 and from 120
    // to 170.
    ensureVisible(int(f.center().x()), int(f.center().y()), int(f.width() / 2), int(f.height() / 2));
}

void CollectionView::focusItem(int item) {
    if (count_ <= 0) return;
    current_ = std::clamp(item, 0, count_ - 1);
    scrollToItem(current_);
    // Needed even when nothing scrolled: it moves the Tab stop to the new current cell before that
    // cell takes the focus.
    layoutCells();
    if (CollectionViewCell* cell = visible_.value(current_)) cell->setFocus(Qt::TabFocusReason);
}

void CollectionView::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (count_ <= 0 || (key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Up && key != Qt::Key_Down)) {
        QScrollArea::keyPressEvent(event);
        return;
    }
    const int from = std::clamp(current_, 0, count_ - 1);
    int to = from;
    // Left and Right go by index, so they run on from one line to the next; the clamp at the end
    // stops them at the first and last item.
    if (key == Qt::Key_Left) to = from - 1;
    if (key == Qt::Key_Right) to = from + 1;
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        // The nearest item of the next row up or down, by the middle of the item.
        const QRectF at = frames_.value(from);
        double bestRow = 0, bestDx = 0;
        to = -1;
        for (int i = 0; i < frames_.size(); ++i) {
            const QRectF f = frames_[i];
            // The gap between the two items in the direction of travel. With 50-point items 10
            // apart, the next row gives 10, the one after it 70, and the item's own row -50, which
            // is skipped.
            const double dy = key == Qt::Key_Down ? f.top() - at.bottom() : at.top() - f.bottom();
            if (dy < -1) continue;
            const double dx = std::abs(f.center().x() - at.center().x());
            // A nearer row wins outright; gaps within 1 point count as the same row, where the
            // nearer centre wins and a tie keeps the lower index.
            if (to < 0 || dy < bestRow - 1 || (std::abs(dy - bestRow) <= 1 && dx < bestDx)) {
                to = i;
                bestRow = dy;
                bestDx = dx;
            }
        }
        if (to < 0) to = from;
    }
    focusItem(std::clamp(to, 0, count_ - 1));
    event->accept();
}

void CollectionView::selectItemAtIndexPath(int item) {
    if (item < 0 || item >= count_) return;
    current_ = item;
    // Only cells in view are marked. layoutCells() does not set the selection, so a cell that
    // comes into view later shows what the data source gives it.
    for (auto it = visible_.cbegin(); it != visible_.cend(); ++it) it.value()->setSelected(it.key() == item);
    if (delegate_) delegate_->didSelectItemAtIndexPath(this, item);
}

void CollectionView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    layoutCells();
}

bool CollectionView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == content_ && event->type() == QEvent::MouseButtonRelease) {
        const QPointF pos = static_cast<QMouseEvent*>(event)->position();
        for (auto it = visible_.cbegin(); it != visible_.cend(); ++it) {
            // Both are in content_ coordinates, so scrolling needs no correction.
            if (it.value()->geometry().contains(pos.toPoint())) {
                selectItemAtIndexPath(it.key());
                // Leaves the loop at once, as the delegate may have reloaded the view and changed
                // visible_.
                return true;
            }
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

void CollectionView::layoutCells() {
    if (laying_) return;  // resizing the content scrolls, which would come back here
    laying_ = true;
    const QSizeF viewSize = size();  // the layout works on the view's frame
    frames_ = layout_->framesForItems(count_, viewSize);
    const QSizeF content = layout_->contentSize(count_, viewSize);
    content_->resize(qMax(int(std::ceil(content.width())), viewport()->width()),
                     qMax(int(std::ceil(content.height())), viewport()->height()));

    // Read after the resize above, which can change the scroll positions.
    const QRectF inView(QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value()),
                        QSizeF(viewport()->size()));
    // Cells that left the view go back to the pool first, so the new items can take them.
    for (int item : visible_.keys())
        if (item >= count_ || !frames_[item].intersects(inView)) recycle(item);
    for (int item = 0; item < count_; ++item) {
        if (!frames_[item].intersects(inView)) continue;
        CollectionViewCell* cell = visible_.value(item);
        // An item already in view keeps its cell, so the data source is asked only when the item
        // comes into view.
        if (!cell && dataSource_) {
            cell = dataSource_->cellForItemAtIndexPath(this, item);
            if (!cell) continue;
            if (cell->parentWidget() != content_) cell->setParent(content_);
            visible_.insert(item, cell);
        }
        if (!cell) continue;
        cell->setGeometry(frames_[item].toAlignedRect());
        // One cell is in the Tab order: the arrow keys move within the grid.
        cell->setFocusPolicy(item == std::clamp(current_, 0, qMax(0, count_ - 1)) ? Qt::TabFocus : Qt::NoFocus);
        cell->show();
    }
    laying_ = false;
}

}  // namespace vf::platform
