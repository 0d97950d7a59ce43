#pragma once
// A reusable grid cell. The grid view hands cells that scrolled away back out for other items;
// prepareForReuse clears what the previous item showed.
#include <QString>
#include <QWidget>

namespace vf::platform {

class CollectionViewCell : public QWidget {
    Q_OBJECT
public:
    explicit CollectionViewCell(QWidget* parent = nullptr);

    QString reuseIdentifier() const { return reuseIdentifier_; }

    // Called before the cell is handed out again; overrides call the base implementation.
    virtual void prepareForReuse() {}

    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected) { selected_ = selected; }

private:
    friend class CollectionView;
    QString reuseIdentifier_;
    bool selected_ = false;
};

}  // namespace vf::platform
