#pragma once
// A cell of the movie picker's grid: the movie's thumbnail with its duration in a corner.
#include "platform/collection_view_cell.h"

#include <QDateTime>

class QLabel;

namespace vf::platform {

class ImageView;

class MovieGridCell : public CollectionViewCell {
    Q_OBJECT
public:
    explicit MovieGridCell(QWidget* parent = nullptr);

    ImageView* imageView() const { return image_; }
    QLabel* durationLabel() const { return duration_; }
    void setDuration(double seconds);
    // When the movie was made or added: screen readers hear it with the length ("Movie, 0:07,
    // 18 December 2026, 09:30").
    void setDate(const QDateTime& date);
    // An unavailable movie (its file is missing) shows greyed, with "Unavailable" for its duration.
    void setAvailable(bool available);
    bool isAvailable() const { return available_; }

    void prepareForReuse() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ImageView* image_;
    QLabel* duration_;
    bool available_ = true;
    QDateTime date_;
    void updateAccessibleName();
};

// "0:07", "12:34", "1:02:03".
QString formatDuration(double seconds);

}  // namespace vf::platform
