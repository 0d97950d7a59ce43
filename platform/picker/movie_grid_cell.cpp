/*
 * Draws one movie of the grid, its picture filling the cell and its length in the bottom right
 * corner, and keeps the name read by screen readers in step with them. Each setter rebuilds that
 * name from the label's current text and the date.
 */
#include "platform/picker/movie_grid_cell.h"

#include <QLocale>

#include "platform/bundle.h"
#include "platform/image_view.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>

#include <cmath>

namespace vf::platform {

// Rounds before splitting, so 59.6 becomes 60 and reads "1:00", never "0:60"; 3723 gives 1, 2 and
// 3, so "1:02:03". Negative, infinite and NaN lengths read "0:00".
QString formatDuration(double seconds) {
    const qint64 total = std::isfinite(seconds) && seconds > 0 ? qint64(std::llround(seconds)) : 0;
    const qint64 h = total / 3600, m = (total / 60) % 60, s = total % 60;
    if (h > 0) return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QChar(u'0')).arg(s, 2, 10, QChar(u'0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QChar(u'0'));
}

MovieGridCell::MovieGridCell(QWidget* parent)
    : CollectionViewCell(parent), image_(new ImageView(this)), duration_(new QLabel(this)) {
    image_->setContentMode(ContentMode::ScaleAspectFill);
    QFont f = duration_->font();
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    duration_->setFont(f);
    QPalette pal = duration_->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    duration_->setPalette(pal);
    duration_->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    auto* shadow = new QGraphicsDropShadowEffect(duration_);
    shadow->setBlurRadius(4);
    shadow->setOffset(0, 1);
    shadow->setColor(QColor(0, 0, 0, 180));
    duration_->setGraphicsEffect(shadow);
}

void MovieGridCell::setDuration(double seconds) {
    duration_->setText(formatDuration(seconds));
    updateAccessibleName();
}

void MovieGridCell::setDate(const QDateTime& date) {
    date_ = date;
    updateAccessibleName();
}

void MovieGridCell::updateAccessibleName() {
    QString name = QStringLiteral("Movie, ") + duration_->text();
    if (date_.isValid()) name += QStringLiteral(", ") + QLocale().toString(date_, QStringLiteral("d MMMM yyyy, HH:mm"));
    setAccessibleName(name);
}

// Making a cell available again restores its opacity but not its duration text, so setDuration has
// to be called first, for every movie.
void MovieGridCell::setAvailable(bool available) {
    available_ = available;
    image_->setAlpha(available ? 1.0 : 0.35);
    if (!available) duration_->setText(localizedString(QStringLiteral("Unavailable")));
    updateAccessibleName();
}

// Clears what the last movie left, so its picture is not seen under the next one. setAvailable
// comes last because it rebuilds the name from the cleared text and date.
void MovieGridCell::prepareForReuse() {
    CollectionViewCell::prepareForReuse();
    image_->setImage(QImage());
    duration_->clear();
    date_ = {};
    setAvailable(true);
}

void MovieGridCell::resizeEvent(QResizeEvent* event) {
    CollectionViewCell::resizeEvent(event);
    image_->setGeometry(rect());
    duration_->setGeometry(rect().adjusted(4, 4, -6, -4));
}

}  // namespace vf::platform
