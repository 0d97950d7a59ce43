#pragma once
// A scrolling grid of reusable cells in one section. Only the cells of items in view exist;
// cells that scroll out go to a reuse pool, keyed by reuse identifier.
//
// The data source says how many items there are and fills a cell for an item, taking it from
// dequeueReusableCellWithReuseIdentifier(). The delegate hears about taps.
#include "platform/collection_view_cell.h"
#include "platform/collection_view_flow_layout.h"

#include <QHash>
#include <QMap>
#include <QScrollArea>

#include <functional>
#include <memory>

namespace vf::platform {

class CollectionView;

class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual int numberOfItemsInSection(CollectionView* view, int section) = 0;
    virtual CollectionViewCell* cellForItemAtIndexPath(CollectionView* view, int item) = 0;
};

class CollectionViewDelegate {
public:
    virtual ~CollectionViewDelegate() = default;
    virtual void didSelectItemAtIndexPath(CollectionView* view, int item) {
        (void)view;
        (void)item;
    }
};

class CollectionView : public QScrollArea {
    Q_OBJECT
public:
    explicit CollectionView(std::unique_ptr<CollectionViewFlowLayout> layout, QWidget* parent = nullptr);
    ~CollectionView() override;

    CollectionViewFlowLayout* collectionViewLayout() const { return layout_.get(); }

    // Data source and delegate are not owned.
    void setDataSource(CollectionViewDataSource* source) { dataSource_ = source; }
    void setDelegate(CollectionViewDelegate* delegate) { delegate_ = delegate; }

    using CellFactory = std::function<CollectionViewCell*()>;
    void registerCell(const QString& reuseIdentifier, CellFactory factory);
    // A pooled cell (after prepareForReuse) or a new one; nullptr for an unregistered identifier.
    CollectionViewCell* dequeueReusableCellWithReuseIdentifier(const QString& reuseIdentifier, int item);

    void reloadData();
    int numberOfItems() const { return count_; }

    // The cell showing `item`, or nullptr when it is not in view.
    CollectionViewCell* cellForItemAtIndexPath(int item) const { return visible_.value(item); }
    QList<CollectionViewCell*> visibleCells() const { return visible_.values(); }
    int indexPathForCell(const CollectionViewCell* cell) const;
    // Frame of `item` in the scrolled content.
    QRectF layoutFrameForItem(int item) const;

    void scrollToItem(int item);
    // The keyboard's place in the grid: the one cell in the Tab order. The arrow keys move it
    // (Left and Right by one item, Up and Down by a row); Space or Enter on it selects it as
    // a tap does.
    int currentItem() const { return current_; }
    // Makes `item` the current one, scrolls it into view and gives its cell the focus.
    void focusItem(int item);
    // Selects `item` as a tap does (tells the delegate).
    void selectItemAtIndexPath(int item);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutCells();
    void recycle(int item);

    std::unique_ptr<CollectionViewFlowLayout> layout_;
    QWidget* content_;
    CollectionViewDataSource* dataSource_ = nullptr;
    CollectionViewDelegate* delegate_ = nullptr;
    QHash<QString, CellFactory> factories_;
    QHash<QString, QList<CollectionViewCell*>> pool_;
    QMap<int, CollectionViewCell*> visible_;
    QList<QRectF> frames_;
    int count_ = 0;
    int current_ = 0;
    bool laying_ = false;
};

}  // namespace vf::platform
