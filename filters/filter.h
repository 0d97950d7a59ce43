#pragma once
// The filter library's entry points: a filter by name (the 21 effects of the effects editor)
// or by tag (the 17 colour filters of the main editor's filter panel), applied picture by
// picture. Pictures go in and come out as QImage in the shared frame format
// (Format_ARGB32_Premultiplied); other formats are converted on entry. The output always has
// the input's size: neighbourhood filters read the edge-extended input and are cut back to it.
#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>

#include "filters/expected.h"

namespace vf::filters {

// What a filter gives for one picture: the filtered picture, or no picture and the reason
// (a filter that needs more than an input image). A caller with no output shows the
// unfiltered picture.
struct FilterOutput {
    QImage image;            // null when the filter gave no output
    QString noOutputReason;  // set when image is null

    bool hasImage() const { return !image.isNull(); }
    static FilterOutput of(QImage image) { return {std::move(image), {}}; }
    static FilterOutput none(QString reason) { return {QImage(), std::move(reason)}; }
};

// One filter with its settings fixed, made once and applied to many pictures. Applying it
// is thread-safe: it keeps no state between pictures.
class Filter {
public:
    using Kernel = std::function<FilterOutput(const QImage& frame)>;  // frame in the shared format
    // A filter that changes each pixel on its own (no neighbours, no position) can also map a
    // row of pixels in the shared format from `in` to `out` (which do not overlap): what apply
    // does to every row. A caller that keeps its pictures in another form converts, maps and
    // converts back a few rows at a time instead of making a whole picture of each step.
    using RowMap = std::function<void(const uint8_t* in, uint8_t* out, int width)>;

    Filter(QString name, Kernel kernel, RowMap rowMap = {})
        : name_(std::move(name)), kernel_(std::move(kernel)), rowMap_(std::move(rowMap)) {}
    const QString& name() const { return name_; }
    FilterOutput apply(const QImage& image) const;
    // Empty when the filter reads neighbours, places things or can give no picture.
    const RowMap& rowMap() const { return rowMap_; }

private:
    QString name_;
    Kernel kernel_;
    RowMap rowMap_;
};

// An effect by its filter name ("CIGaussianBlur") or display name ("GaussianBlur"), with the
// effect's default settings.
Expected<Filter> makeEffectFilter(const QString& name);
// The same effect for a picture shown at `scale` (0 < scale <= 1) of the full-size picture:
// lengths and positions in pixels (blur and sharpening radii, the spotlight's position) are
// scaled with it, so filtering the shrunk picture looks like shrinking the filtered full-size
// one. Neighbourhoods of a single pixel vanish below a scale of 2/3. Scale 1 is the effect
// itself.
Expected<Filter> makeEffectFilter(const QString& name, double scale);

// A colour filter by tag 1000..1016. The tone curves (1008..1011) need their curves file's
// bytes (see curvesFileNameForTag); the other tags ignore curvesFile.
Expected<Filter> makeColourFilter(int tag, const QByteArray& curvesFile = {});

// Reads a curves file from disk, with a readable error when it cannot.
Expected<QByteArray> readCurvesFile(const QString& path);

// Applies the named effect to a still picture (the effects editor's thumbnails). Despite its
// name it runs any effect; an unknown name gives no output with the reason.
FilterOutput convertImageToBW(const QString& filterName, const QImage& image);

}  // namespace vf::filters
