/*
 * Filters pictures at their display size, with the effect built for the ratio of shown to full
 * size. Both entry points go through one cache class: the preview's lambda keeps its cache for as
 * long as it lives, while a thumbnail builds one for a single picture.
 */
#include "effects/live_preview.h"

#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>

#include "filters/filter.h"

namespace vf::effects {

namespace {

// The scale of a picture of `shown` pixels against the full-size `full` (at most 1).
double scaleOf(QSize shown, QSize full) {
    if (full.isEmpty() || shown.isEmpty()) return 1.0;
    // The larger ratio is the true scale even after cropping: a 1000 x 500 model cut to 100 x 100
    // gives 0.1 and 0.2, and it was shrunk by 0.2.
    const double s = std::max(double(shown.width()) / full.width(), double(shown.height()) / full.height());
    return std::clamp(s, 1e-3, 1.0);
}

// The effect made once per picture scale (a view keeps its size while it plays).
class ScaledEffect {
public:
    explicit ScaledEffect(QString name) : name_(std::move(name)) {}

    QImage apply(const QImage& picture, double scale) {
        // Thousandths make a stable key: 0.19537 becomes 195, and the filter is built for 0.195.
        // The clamp in scaleOf keeps the key at 1 or more.
        const int key = int(std::lround(scale * 1000.0));
        std::shared_ptr<const filters::Filter> filter;
        {
            // The lock covers lookup and creation only; the shared pointer copied out lets the
            // filtering run unlocked.
            QMutexLocker lock(&mutex_);
            auto it = made_.find(key);
            if (it == made_.end()) {
                auto made = filters::makeEffectFilter(name_, key / 1000.0);
                // A failed build is stored as null, so it isn't retried for each picture.
                it = made_.emplace(key, made ? std::make_shared<const filters::Filter>(std::move(*made)) : nullptr).first;
            }
            filter = it->second;
        }
        if (!filter) return {};
        auto output = filter->apply(picture);
        return output.hasImage() ? std::move(output.image) : QImage();
    }

private:
    QString name_;
    QMutex mutex_;
    std::map<int, std::shared_ptr<const filters::Filter>> made_;
};

}  // namespace

playback::FrameFilter makePreviewFilter(const QString& filterName, QSize fullSize) {
    // Copies of the lambda share this one cache.
    auto effect = std::make_shared<ScaledEffect>(filterName);
    return [effect, fullSize](const QImage& picture) { return effect->apply(picture, scaleOf(picture.size(), fullSize)); };
}

QImage effectThumbnail(const QString& filterName, const QImage& model, QSize pixelSize) {
    if (model.isNull() || pixelSize.isEmpty()) return {};
    QImage shrunk = model.scaled(pixelSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    shrunk = shrunk.copy((shrunk.width() - pixelSize.width()) / 2, (shrunk.height() - pixelSize.height()) / 2,
                         pixelSize.width(), pixelSize.height())
                 .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ScaledEffect effect(filterName);
    QImage filtered = effect.apply(shrunk, scaleOf(shrunk.size(), model.size()));
    return filtered.isNull() ? shrunk : filtered;
}

}  // namespace vf::effects
