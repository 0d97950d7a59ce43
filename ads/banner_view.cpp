/*
 * Loads a banner ad in a later main-thread turn, keeps its picture for painting, and turns a left
 * click on the drawn button into a signal. A counter ties each queued load to the latest request.
 */
#include "ads/banner_view.h"

#include "ads/house_ads.h"
#include "platform/dispatch.h"
#include "platform/log.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace vf::ads {

BannerView::BannerView(const QRect& frame, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("bannerView"));
    setGeometry(frame);
}

void BannerView::loadRequest(const Request& request) {
    (void)request;
    const int load = ++loads_;
    QPointer<BannerView> self(this);
    platform::dispatchAsyncMain([self, load] {
        // With two requests queued, loads_ is 2, so the first callback (load 1) stops here, before
        // it can use up one of the unit's turns.
        if (!self || load != self->loads_) return;  // gone, or a newer load came
        auto found = nextHouseAd(self->unitID_, AdFormat::Banner);
        if (const AdError* error = std::get_if<AdError>(&found)) {
            // An ad from an earlier load stays in place when a later one fails.
            platform::log("Failed to load banner ad with error: %@", error->localizedDescription);
            return;
        }
        self->ad_ = std::get<HouseAd>(found);
        self->image_ = drawBanner(*self->ad_, self->width());
        self->update();
        emit self->adLoaded();
    });
}

void BannerView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !ad_ || image_.isNull()) return QWidget::mouseReleaseEvent(event);
    if (!bannerActionRect(width()).contains(event->position())) return QWidget::mouseReleaseEvent(event);
    event->accept();
    // The signal carries a copy, so a slot that starts another load or deletes the banner does not
    // affect the ad it was given.
    const HouseAd ad = *ad_;
    emit actionTapped(ad);
}

void BannerView::paintEvent(QPaintEvent*) {
    if (image_.isNull()) return;
    QPainter p(this);
    p.drawImage(QPoint(0, 0), image_);
}

}  // namespace vf::ads
