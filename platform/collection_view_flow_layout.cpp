/*
 * Computes item frames from the item size, spacings and insets alone, keeping no state between
 * calls. framesForItems() has fitLine() spread one line across the view, then repeats that line
 * along the scroll direction; contentSize() is read off the last frame.
 */
#include "platform/collection_view_flow_layout.h"

#include <cmath>

namespace vf::platform {
namespace {

struct Lines {
    int perLine = 1;       // items in one line
    qreal step = 0;        // distance between item origins along a line
    qreal firstOffset = 0; // where the first item of a line starts
};

// How many items fit across `available` and how they are spread.
Lines fitLine(qreal available, qreal item, qreal minSpacing) {
    Lines l;
    if (item <= 0) return l;
    // n items need n * item + (n - 1) * minSpacing, solved here for n. Across 320 with items of 50
    // and spacing 10, 330 / 60 = 5.5 gives 5. The small addend keeps rounding from losing an item
    // that fits exactly.
    l.perLine = qMax(1, int(std::floor((available + minSpacing) / (item + minSpacing) + 1e-9)));
    if (l.perLine == 1) {
        l.firstOffset = qMax<qreal>(0, (available - item) / 2);
    } else {
        // The leftover space goes into the gaps: 50 + (320 - 250) / 4 = 67.5, so the fifth item
        // ends at 4 * 67.5 + 50 = 320.
        l.step = item + (available - l.perLine * item) / (l.perLine - 1);
    }
    return l;
}

}  // namespace

QList<QRectF> CollectionViewFlowLayout::framesForItems(int count, QSizeF viewSize) const {
    QList<QRectF> frames;
    const QSizeF item = itemSize();
    if (count <= 0 || item.isEmpty()) return frames;
    frames.reserve(count);
    const bool vertical = scrollDirection == ScrollDirection::Vertical;
    const qreal across = vertical ? viewSize.width() - sectionInset.left() - sectionInset.right()
                                  : viewSize.height() - sectionInset.top() - sectionInset.bottom();
    const qreal itemAcross = vertical ? item.width() : item.height();
    const qreal itemAlong = vertical ? item.height() : item.width();
    const Lines lines = fitLine(across, itemAcross, minimumInteritemSpacing);
    for (int i = 0; i < count; ++i) {
        const int line = i / lines.perLine;
        const int slot = i % lines.perLine;
        // a runs across the line and b along the scroll direction; the scroll direction decides
        // which is x.
        const qreal a = lines.firstOffset + slot * lines.step;
        const qreal b = line * (itemAlong + minimumLineSpacing);
        frames << (vertical ? QRectF(sectionInset.left() + a, sectionInset.top() + b, item.width(), item.height())
                            : QRectF(sectionInset.left() + b, sectionInset.top() + a, item.width(), item.height()));
    }
    return frames;
}

QSizeF CollectionViewFlowLayout::contentSize(int count, QSizeF viewSize) const {
    const QList<QRectF> frames = framesForItems(count, viewSize);
    if (frames.isEmpty()) return {0, 0};
    const QRectF last = frames.last();
    if (scrollDirection == ScrollDirection::Vertical)
        return {viewSize.width(), last.bottom() + sectionInset.bottom()};
    return {last.right() + sectionInset.right(), viewSize.height()};
}

}  // namespace vf::platform
