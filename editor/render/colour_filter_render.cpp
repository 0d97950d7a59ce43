/*
 * Renders a movie through a colour filter chosen by tag, and offers the same filter for a single
 * image. The tag is resolved to a filter, reading a curves file where the tag names one, and that
 * lookup serves both the still and the movie path. For a movie, a render task opens the source,
 * wraps the filter in a compositor bound to the first video track, and hands a recipe to the
 * export step. The compositor then turns each source frame upright before filtering it.
 */
#include "editor/render/colour_filter_render.h"

#include "filters/effect_tables.h"
#include "media/asset.h"
#include "media/compose/frame_blit.h"
#include "media/orientation.h"
#include "platform/app_folders.h"
#include "platform/bundle.h"
#include "platform/log.h"

namespace vf::editor {

namespace {

// Each output frame is the track's frame turned upright, through the filter, at the upright
// size; the output track needs no display matrix, so every player shows it the right way.
class ColourFilterCompositing : public media::VideoCompositing {
public:
    ColourFilterCompositing(filters::Filter filter, const media::AssetTrack& track)
        : filter_(std::move(filter)), trackID_(track.trackID()) {
        const media::UprightFrame upright = media::uprightFrame(track);
        size_ = upright.size;
        transform_ = upright.transform.toQTransform();
        const float fps = track.nominalFrameRate();
        // A rate of 25 gives 1/25 s, that is 3600 ticks of 90000. Zero, negative, NaN or above 240
        // falls back to 1/30 s, which also keeps the division away from zero.
        frameDuration_ = fps > 0 && fps <= 240 ? media::Time::makeWithSeconds(1.0 / fps, 90000)
                                               : media::Time::make(1, 30);
    }

    QSize renderSize() const override { return size_; }
    media::Time frameDuration() const override { return frameDuration_; }
    std::vector<int> requiredTrackIDs(media::Time) const override { return {trackID_}; }

    QImage compose(media::Time, const std::vector<media::SourceFrame>& frames) override {
        // Only the first frame carrying this track's ID is used. With none at this time, the
        // result is a black picture of the render size, not a null image.
        for (const auto& frame : frames) {
            if (frame.trackID != trackID_) continue;
            const QImage upright = this->upright(frame.image);
            filters::FilterOutput out = filter_.apply(upright);
            // A filter that yields no image leaves the upright frame unfiltered, so the picture is
            // kept.
            return out.hasImage() ? std::move(out.image) : upright;
        }
        QImage black(size_, QImage::Format_ARGB32_Premultiplied);
        black.fill(Qt::black);
        return black;
    }

private:
    QImage upright(const QImage& stored) const {
        // The size is checked as well as the transform, because an identity transform alone does
        // not make the stored picture match the render size.
        if (transform_.isIdentity() && stored.size() == size_) return stored;  // shared, not copied
        QImage turned(size_, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has uninitialised pixels, so whatever the drawn frame does not cover would
        // otherwise show garbage.
        turned.fill(Qt::black);
        compose::drawTransformedFrame(turned, stored, transform_, 1.0);
        return turned;
    }

    filters::Filter filter_;
    int trackID_;
    QSize size_;
    QTransform transform_;
    media::Time frameDuration_;
};

}  // namespace

bool isColourFilterTag(int tag) {
    return tag >= filters::kFirstColourFilterTag && tag <= filters::kLastColourFilterTag;
}

// Fails with a readable message for a tag out of range, a missing curves file or one that cannot
// be read. A tag without a curves file name passes empty curves on.
filters::Expected<filters::Filter> colourFilterForTag(int tag) {
    if (!isColourFilterTag(tag)) {
        return filters::Expected<filters::Filter>::failure(QStringLiteral("There is no colour filter %1.").arg(tag));
    }
    QByteArray curves;
    if (const auto name = filters::curvesFileNameForTag(tag)) {
        const QString path = platform::Bundle::main().pathForResource(*name, QStringLiteral("acv"));
        if (path.isEmpty()) {
            return filters::Expected<filters::Filter>::failure(
                QStringLiteral("The curves file \"%1.acv\" is missing.").arg(*name));
        }
        auto bytes = filters::readCurvesFile(path);
        if (!bytes) return filters::Expected<filters::Filter>::failure(bytes.error());
        curves = *bytes;
    }
    return filters::makeColourFilter(tag, curves);
}

// The name is fixed, so renders given this path share one file; the preview has its own name and
// leaves it alone.
QString colourFilterOutputPath() {
    return platform::documentsPath(QStringLiteral("Movie.m4v"));
}

QString colourFilterPreviewPath() { return platform::documentsPath(QStringLiteral("MoviePreview.m4v")); }

// A null image means the filter could not be built; a filter that gives no image returns the input
// unchanged.
QImage colourFilteredImage(int tag, const QImage& image) {
    auto filter = colourFilterForTag(tag);
    if (!filter) return {};
    filters::FilterOutput out = filter->apply(image);
    return out.hasImage() ? out.image : image;
}

std::shared_ptr<media::RenderJob> applyFiltersToVideo(int tag, const QString& source, const QString& outputPath,
                                                      ColourFilterCompletion completion) {
    // The caller must check for null: here no job starts and the completion is not called. Later
    // failures reach the completion as a failed outcome.
    if (!isColourFilterTag(tag)) return nullptr;
    const std::string output = outputPath.toStdString();
    // Source and output are captured by value, so the task does not rely on the caller's strings
    // staying alive.
    media::RenderTask task = [tag, source, output](media::RenderContext& context) -> media::RenderOutcome {
        // Opened before anything is written: the source may be the output itself.
        auto asset = media::Asset::open(source.toStdString());
        const auto tracks = asset ? asset->tracksWithMediaType(media::MediaType::Video)
                                  : std::vector<media::AssetTrack>{};
        platform::log("%@", source.toStdString());
        if (tracks.empty()) {
            // The asset's own error is preferred; the general text covers a null asset and one
            // that opened without a video track.
            const std::string why = asset && asset->error() ? asset->error().localizedDescription
                                                            : std::string("The movie has no picture.");
            return media::RenderOutcome::failed({media::MediaErrorCode::NoMediaTracks, why});
        }
        auto filter = colourFilterForTag(tag);
        if (!filter) {
            return media::RenderOutcome::failed({media::MediaErrorCode::InvalidArgument, filter.error().toStdString()});
        }
        media::RenderRecipe recipe;
        recipe.asset = asset;
        recipe.videoComposition = std::make_shared<ColourFilterCompositing>(*filter, tracks.front());
        recipe.preset = media::ExportPreset::HighestQuality;
        // A path whose type is not recognised is written as QuickTime.
        recipe.fileType = media::movieFileTypeForPath(output).value_or(media::FileType::QuickTimeMovie);
        recipe.copiesUntouchedSound = true;  // only the picture changes
        recipe.outputPath = output;
        return context.exportStep(recipe);
    };
    return media::RenderRunner::shared().run(std::move(task), [completion](const media::RenderOutcome& outcome) {
        if (!outcome.succeeded()) platform::log("Export failed: %@", outcome.message());
        if (completion) completion(outcome);
    });
}

}  // namespace vf::editor
