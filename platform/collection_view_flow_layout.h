#pragma once
// Flow layout of a grid view: items of one size placed in lines, the lines stacked in the
// scroll direction. Items in a line are spread evenly across the view (the inter-item
// spacing is a minimum); a line holding one item centres it.
#include <QList>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>

namespace vf::platform {

class CollectionView;

enum class ScrollDirection { Vertical, Horizontal };

class CollectionViewFlowLayout {
public:
    CollectionViewFlowLayout() = default;
    virtual ~CollectionViewFlowLayout() = default;
    CollectionViewFlowLayout(const CollectionViewFlowLayout&) = delete;
    CollectionViewFlowLayout& operator=(const CollectionViewFlowLayout&) = delete;

    // Size of every item; subclasses may compute it from the view (read on every layout pass).
    virtual QSizeF itemSize() const { return itemSize_; }
    void setItemSize(QSizeF size) { itemSize_ = size; }

    qreal minimumLineSpacing = 10;
    qreal minimumInteritemSpacing = 10;
    ScrollDirection scrollDirection = ScrollDirection::Vertical;
    QMarginsF sectionInset;

    // The view this layout is installed on (set by the view), or nullptr.
    CollectionView* collectionView() const { return view_; }

    // Frames of `count` items in a view of `viewSize`, and the size of the scrolled content.
    QList<QRectF> framesForItems(int count, QSizeF viewSize) const;
    QSizeF contentSize(int count, QSizeF viewSize) const;

private:
    friend class CollectionView;
    CollectionView* view_ = nullptr;
    QSizeF itemSize_{50, 50};
};

}  // namespace vf::platform
