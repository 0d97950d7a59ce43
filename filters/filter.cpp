/*
 * Applies a filter to one picture and reads curves files, passing each failure on as a readable
 * reason.
 */
#include "filters/filter.h"

#include <QFile>

#include "filters/pixels.h"

namespace vf::filters {

// Empty pictures are turned away first, so the kernel never sees one.
FilterOutput Filter::apply(const QImage& image) const {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        return FilterOutput::none(QStringLiteral("%1: the input picture is empty").arg(name_));
    }
    FilterOutput out = kernel_(toFrameFormat(image));
    // A kernel may return another format; converting here keeps the output in the shared one.
    if (out.hasImage() && out.image.format() != QImage::Format_ARGB32_Premultiplied) {
        out.image = toFrameFormat(out.image);
    }
    return out;
}

Expected<QByteArray> readCurvesFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return Expected<QByteArray>::failure(QStringLiteral("cannot read curves file %1: %2").arg(path, file.errorString()));
    }
    // An empty file counts as success and gives empty bytes.
    return file.readAll();
}

FilterOutput convertImageToBW(const QString& filterName, const QImage& image) {
    auto filter = makeEffectFilter(filterName);
    if (!filter) return FilterOutput::none(filter.error());
    return filter->apply(image);
}

}  // namespace vf::filters
