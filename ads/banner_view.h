#pragma once
// A banner ad view: made with its frame, given a unit identifier and a root screen, then
// loaded. It fills itself when its ad arrives (on the main thread); until then, or when the
// unit has no banner, it stays empty and transparent. Failures are only logged. A tap on its
// "Try it" is reported with the ad (actionTapped): the screen opens what it advertises.
#include "ads/ad_request.h"
#include "ads/house_ads.h"
#include "platform/view_controller.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace vf::ads {

class BannerView : public QWidget {
    Q_OBJECT
public:
    explicit BannerView(const QRect& frame, QWidget* parent = nullptr);

    QString adUnitID() const { return unitID_; }
    void setAdUnitID(const QString& unitID) { unitID_ = unitID; }
    platform::ViewController* rootViewController() const { return root_.data(); }
    void setRootViewController(platform::ViewController* root) { root_ = root; }

    void loadRequest(const Request& request);

    // The banner's picture once its ad arrived, else null.
    const QImage& adImage() const { return image_; }

    // The ad shown, once it arrived.
    const std::optional<HouseAd>& shownAd() const { return ad_; }

signals:
    void adLoaded();
    // The user tapped the banner's "Try it" (main thread).
    void actionTapped(const vf::ads::HouseAd& ad);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString unitID_;
    QPointer<platform::ViewController> root_;
    QImage image_;
    std::optional<HouseAd> ad_;
    int loads_ = 0;
};

}  // namespace vf::ads
