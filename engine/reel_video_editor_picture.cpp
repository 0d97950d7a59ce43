// The engine's picture renders: effects, stickers and captions, entrances; and the still
// filter of the effects editor's thumbnails.
#include <QFont>

#include <algorithm>

#include "engine/engine_detail.h"
#include "engine/reel_constant.h"
#include "engine/reel_video_editor.h"
#include "filters/filter.h"
#include "media/compose/filtering_composition.h"
#include "media/compose/layer.h"
#include "media/compose/video_composition.h"
#include "media/export_session.h"
#include "media/orientation.h"
#include "platform/bundle.h"

namespace vf::engine {

using media::AffineTransform;
using media::Composition;
using media::MediaErrorCode;
using media::MediaType;
using media::RenderContext;
using media::RenderOutcome;
using media::RenderRecipe;
using media::Time;
using media::TimeRange;
using namespace detail;

namespace {

// The caption's font and the sticker's share of the frame width.
const QString kCaptionFont = QStringLiteral("Maple-Regular.otf");
// The font size, caption height and raise are fixed amounts in frame pixels and do not grow with
// the movie, while the caption's width and the sticker's size are shares of the frame width.
constexpr double kCaptionFontSize = 40.0;
constexpr double kCaptionHeight = 50.0;
// Added to the bottom of the cell's row. Layer frames count y upwards, so a larger value lifts the
// caption away from the lower edge of its row.
constexpr double kCaptionRaise = 20.0;
constexpr float kCaptionOpacity = 0.6f;
constexpr float kStickerOpacity = 0.9f;

// The entrance of each transition type: where the picture starts, moved from its place.
std::optional<QPointF> slideStart(int type) {
    // The offsets are fixed pixels of the rendered frame, not shares of it. In a frame 1080 wide,
    // type 0 starts the picture 500 to the right, so 580 columns of the frame still show it at the
    // first moment.
    switch (type) {
        case 0:
            return QPointF(500, 0);
        case 1:
            return QPointF(-500, 0);
        case 2:
            return QPointF(0, -600);
        case 3:
            return QPointF(0, 600);
        case 4:
            return QPointF(-600, -600);
        case 5:
            return QPointF(600, 600);
        default:
            // Type 6, the fade, and every unknown number end here. The caller tells them apart by
            // asking for kFadeType next; an unknown type then gets no entrance and the movie is
            // still rendered.
            return std::nullopt;
    }
}
// Must stay outside the numbers slideStart answers, because the caller asks for a slide first and
// would never reach the fade otherwise.
constexpr int kFadeType = 6;

}  // namespace

// Checks the filter name, then that the filter gives a picture, then the output folder, and only
// then starts a render. Each early failure goes to the failure callback through failLater and the
// method returns nullptr, so a caller must be ready for a null job; otherwise it gets the running
// render's handle.
std::shared_ptr<media::RenderJob> ReelVideoEditor::addfiltertoVideo(const QString& strfiltername, const QUrl& strUrl,
                                                                   Success success, Failure failure) {
    auto filter = filters::makeEffectFilter(strfiltername);
    if (!filter) {
        failLater("addfiltertoVideo", filter.error(), std::move(failure));
        return nullptr;
    }
    // A filter that gives no picture would leave the movie as it was: that is no success.
    if (const auto probe = filter->apply(QImage(8, 8, QImage::Format_ARGB32_Premultiplied)); !probe.hasImage()) {
        // The filter's own reason is passed on when it has one; the general sentence is for a
        // filter that stays silent about it.
        failLater("addfiltertoVideo",
                  probe.noOutputReason.isEmpty() ? QStringLiteral("The effect gives no picture.") : probe.noOutputReason,
                  std::move(failure));
        return nullptr;
    }
    // Settled before the render starts, so a folder problem is reported without opening the movie.
    const OutputLocation out = outputLocation(QStringLiteral("EffectVideo"));
    if (!out.ok()) {
        failLater("addfiltertoVideo", out.folderError, std::move(failure));
        return nullptr;
    }
    // The job owns what it needs: the filter moves into a shared pointer, and the address and path
    // are held by value, so nothing in it refers to this method's locals.
    return render(
        "addfiltertoVideo", CompletionRule::AlwaysReport,
        [filter = std::make_shared<filters::Filter>(std::move(*filter)), strUrl,
         path = out.path](RenderContext& context) {
            // openAsset writes its error into this outcome when it returns no asset, which is why
            // the outcome is returned unchanged in that case. The other renders here follow the
            // same pattern.
            RenderOutcome outcome;
            auto asset = openAsset(strUrl, &outcome);
            if (!asset) return outcome;
            if (asset->tracksWithMediaType(MediaType::Video).empty())
                return failed(MediaErrorCode::NoMediaTracks, QStringLiteral("The movie has no video track."));
            // Each upright frame through the filter (which reads the edge-extended frame and
            // cuts its result back to the frame); a filter without output leaves it as it is.
            auto composition = compose::FilteringComposition::videoCompositionWithAsset(
                asset, [filter](compose::FilterRequest& request) {
                    // The handler holds its own share of the filter, so the filter lives as long
                    // as the composition can call it, even after the lambda around it has gone.
                    auto output = filter->apply(request.sourceImage());
                    if (output.hasImage()) request.finishWithImage(std::move(output.image));
                });
            // Not every filter has a row map. The composition is given one only when the filter
            // does, and otherwise works with the frame handler alone.
            if (filter->rowMap()) composition->setPixelMap(filter->rowMap());
            RenderRecipe recipe;
            recipe.asset = asset;  // the whole movie, sound included
            recipe.videoComposition = composition;
            recipe.preset = media::ExportPreset::HighestQuality;
            recipe.fileType = media::FileType::QuickTimeMovie;
            recipe.copiesUntouchedSound = true;  // the sound is kept as it is
            // The recipe takes a standard string, so the path is converted here to UTF-8.
            recipe.outputPath = path.toStdString();
            return context.exportStep(recipe);
        },
        std::move(success), std::move(failure));
}

// Hands back the input picture when the filter gives none, so the caller can show the result
// without a check, but cannot tell from it that the filter did nothing.
QImage ReelVideoEditor::convertImageToBW(const QString& filterName, const QImage& image) {
    auto output = filters::convertImageToBW(filterName, image);
    return output.hasImage() ? std::move(output.image) : image;
}

void ReelVideoEditor::addStickerorTexttoVideo(const QUrl& videoUrl, const QString& watermarkText,
                                              const QString& imageName, int position, Success success,
                                              Failure failure) {
    // The cell is later split into position % 3 and position / 3, which stay within 0 to 2 only
    // for 0 to 8. Position 9 would give row 3, a full frame height above the bottom edge and so
    // out of the picture.
    if (position < 0 || position > 8)
        return failLater("addStickerorTexttoVideo",
                         QStringLiteral("The position must be one of the nine cells, 0 to 8."),
                         std::move(failure));
    QImage sticker;
    // An empty name asks for a caption. A name that finds no picture is a failure and does not
    // fall back to the text, since the null sticker would otherwise be taken as a request for a
    // caption.
    if (!imageName.isEmpty()) {
        sticker = platform::Bundle::main().imageNamed(imageName);
        if (sticker.isNull())
            return failLater("addStickerorTexttoVideo",
                             QStringLiteral("There is no sticker named \"%1\".").arg(imageName),
                             std::move(failure));
    }
    // When both a sticker and a text are given, the sticker wins and the text is not drawn. With
    // neither, the movie is rendered with an empty overlay.
    placeStickerOrCaption(videoUrl, watermarkText, sticker, position, std::move(success), std::move(failure));
}

void ReelVideoEditor::addStickerImagetoVideo(const QUrl& videoUrl, const QImage& sticker, int position,
                                             Success success, Failure failure) {
    if (position < 0 || position > 8)
        return failLater("addStickerImagetoVideo",
                         QStringLiteral("The position must be one of the nine cells, 0 to 8."),
                         std::move(failure));
    // placeStickerOrCaption reads a null sticker as "draw the text". The text passed below is
    // empty, so without this check a null picture would end as a success with nothing placed on
    // the movie.
    if (sticker.isNull())
        return failLater("addStickerImagetoVideo", QStringLiteral("The sticker picture is empty."),
                         std::move(failure));
    placeStickerOrCaption(videoUrl, QString(), sticker.convertToFormat(QImage::Format_ARGB32_Premultiplied), position,
                          std::move(success), std::move(failure));
}

void ReelVideoEditor::placeStickerOrCaption(const QUrl& videoUrl, const QString& watermarkText, const QImage& sticker,
                                            int position, Success success, Failure failure) {
    // The caption font by its file name in the app's bundle; the system font without it.
    QString captionFamily;
    // The same choice as in the render below: a sticker leaves the text out, so the fonts are
    // registered only when a caption will be drawn. Only the family name goes into the job.
    if (sticker.isNull() && !watermarkText.isEmpty()) {
        const auto& bundle = platform::Bundle::main();
        bundle.registerFonts();
        if (bundle.hasFont(kCaptionFont))
            captionFamily = bundle.fontNamed(kCaptionFont, kCaptionFontSize).family();
    }
    const OutputLocation out = outputLocation(QStringLiteral("StickerVideo"));
    if (!out.ok()) return failLater("addStickerorTexttoVideo", out.folderError, std::move(failure));
    render(
        "addStickerorTexttoVideo", CompletionRule::ErrorOnly,
        [videoUrl, watermarkText, sticker, captionFamily, position, path = out.path](RenderContext& context) {
            RenderOutcome outcome;
            auto asset = openAsset(videoUrl, &outcome);
            if (!asset) return outcome;
            auto composition = getVideoComposition(asset);
            const auto tracks = composition->tracksWithMediaType(MediaType::Video);
            const auto sources = asset->tracksWithMediaType(MediaType::Video);
            // Both lists are checked because front() is taken from both below, and front() of an
            // empty list is undefined.
            if (tracks.empty() || sources.empty())
                return failed(MediaErrorCode::NoMediaTracks, QStringLiteral("The movie has no video track."));
            // The composition's track names what the instruction acts on, while the size and turn
            // of the picture are read from the asset's own track.
            const auto& track = tracks.front();
            // The grid lies over the upright picture (layer frames: origin bottom-left, y up).
            const media::UprightFrame upright = media::uprightFrame(sources.front());
            const QSize size = upright.size;
            const double W = size.width(), H = size.height();
            // Cells are numbered from the left and, as y points up, from the bottom row. Position
            // 5 gives column 2 and row 1: the right end of the middle row.
            const int column = position % 3, row = position / 3;
            // Left edges at 0, 5W/12 and 10W/12. With a sticker W/6 wide, that is 2W/12, the first
            // column touches the left edge, the second is centred (5/12 + 1/12 = 1/2) and the
            // third ends exactly at the right edge.
            const double x = W * (5.0 * column) / 12.0;
            const double rowOffset = H * row / 3.0;

            auto overlay = std::make_shared<compose::Layer>();
            if (!sticker.isNull()) {
                auto layer = std::make_shared<compose::Layer>();
                layer->contents = sticker;
                layer->contentsGravity = compose::ContentsGravity::ResizeAspect;
                // A square box measured from the frame's width in both directions: 180 by 180 in a
                // frame 1080 wide. The aspect gravity keeps the sticker's proportions inside it,
                // so an oblong picture does not fill the box.
                layer->frame = QRectF(x, rowOffset, W / 6.0, W / 6.0);
                layer->opacity = kStickerOpacity;
                overlay->addSublayer(layer);
            } else if (!watermarkText.isEmpty()) {
                auto caption = std::make_shared<compose::TextLayer>();
                caption->string = watermarkText;
                caption->fontName = captionFamily;
                caption->fontSize = kCaptionFontSize;
                caption->alignmentMode = column == 0   ? compose::TextAlignment::Left
                                         : column == 1 ? compose::TextAlignment::Center
                                                       : compose::TextAlignment::Right;
                // A caption of the right column would reach past the picture's right edge
                // (10W/12 + W/5 > W) and lose the end of its right-aligned text: it ends at
                // the edge instead.
                const double captionX = std::min(x, W - W / 5.0);
                // In a frame 1080 wide the right column's x is 900, which the limit turns into
                // 864, so the 216 wide caption ends at 1080. The other columns, at 0 and 450, are
                // below the limit and keep their x.
                caption->frame = QRectF(captionX, rowOffset + kCaptionRaise, W / 5.0, kCaptionHeight);
                caption->opacity = kCaptionOpacity;
                overlay->addSublayer(caption);
            }
            auto videoLayer = std::make_shared<compose::Layer>();
            videoLayer->frame = QRectF(0, 0, W, H);
            auto parent = std::make_shared<compose::Layer>();
            parent->frame = QRectF(0, 0, W, H);
            // The order of these two calls is the stacking order: the movie's layer goes in first
            // and the overlay over it. Swapped, the picture would cover the sticker or caption.
            parent->addSublayer(videoLayer);
            parent->addSublayer(overlay);

            compose::LayerInstruction layer(track->trackID());
            // Set once at time zero, the transform holds for the whole movie. It turns the stored
            // frames upright, matching the render size, which is the upright size too.
            layer.setTransform(upright.transform, Time::zero());
            auto videoComposition = compose::VideoComposition::videoComposition();
            videoComposition->setFrameDuration(Time::make(1, 30));
            videoComposition->setRenderSize(size);
            videoComposition->setAnimationTool({videoLayer, parent});
            // A single instruction spans the whole composition, so no part of the movie is left
            // without one.
            videoComposition->setInstructions({compose::VideoCompositionInstruction{
                TimeRange::make(Time::zero(), composition->duration()), {layer}}});

            return exportComposition(context, composition, videoComposition, media::FileType::QuickTimeMovie, path);
        },
        std::move(success), std::move(failure));
}

void ReelVideoEditor::transitionAnimation(const QUrl& videoUrl, int type, Success success, Failure failure) {
    const OutputLocation out = outputLocation(QStringLiteral("TransitionVideo"));
    if (!out.ok()) return failLater("transitionAnimation", out.folderError, std::move(failure));
    render(
        "transitionAnimation", CompletionRule::ErrorOnly,
        [videoUrl, type, path = out.path](RenderContext& context) {
            RenderOutcome outcome;
            auto asset = openAsset(videoUrl, &outcome);
            if (!asset) return outcome;
            const auto sources = asset->tracksWithMediaType(MediaType::Video);
            if (sources.empty())
                return failed(MediaErrorCode::NoMediaTracks, QStringLiteral("The movie has no video track."));
            const auto& source = sources.front();
            QSize renderSize = media::uprightFrame(source).size;
            // A track without a usable upright size would give an empty render frame, so the
            // default size takes its place. This must come before the size is used for placing the
            // picture.
            if (renderSize.height() <= 0 || renderSize.width() == 0) renderSize = defaultSize();

            const Time D = asset->duration();
            auto composition = Composition::composition();
            auto video = composition->addMutableTrackWithMediaType(MediaType::Video);
            media::MediaError error;
            if (!video->insertTimeRange(TimeRange::make(Time::zero(), D), source, Time::zero(), &error))
                return RenderOutcome::failed(error);
            const auto audios = asset->tracksWithMediaType(MediaType::Audio);
            // Only the first sound track is carried over. A silent movie gets no sound track at
            // all, so it goes on as picture only and does not fail.
            if (!audios.empty()) {
                auto audio = composition->addMutableTrackWithMediaType(MediaType::Audio);
                if (!audio->insertTimeRange(TimeRange::make(Time::zero(), D), audios.front(), Time::zero(),
                                            &error))
                    return RenderOutcome::failed(error);
            }

            compose::LayerInstruction layer = videoCompositionInstructionForTrackWithSizeandTime(
                *video, *asset, QSizeF(renderSize), Time::zero());
            const AffineTransform placed = fittedTransform(source, QSizeF(renderSize));
            // A duration without a timescale would leave the one second ramp with a zero
            // denominator, so 600 units a second are used then.
            const int32_t timescale = D.timescale > 0 ? D.timescale : 600;
            const TimeRange ramp = TimeRange::make(Time::zero(), Time::makeWithSeconds(1.0, timescale));
            // The translation is joined after the placing transform, so the offset counts in frame
            // pixels whatever the scale or turn of the stored picture. The ramp ends on the placed
            // transform itself, so the picture does not jump when the first second is over.
            if (const auto from = slideStart(type)) {
                // From the picture's place moved by the slide's offset, back to its place.
                layer.setTransformRamp(
                    AffineTransform::concat(placed, AffineTransform::makeTranslation(from->x(), from->y())),
                    placed, ramp);
            } else if (type == kFadeType) {
                layer.setOpacityRamp(0.0f, 1.0f, ramp);
            }
            layer.setOpacity(1.0f, D);

            auto videoComposition = compose::VideoComposition::videoComposition();
            // The instruction and both inserted tracks run from zero for the same duration D, so
            // the picture is described right up to the movie's end.
            videoComposition->setInstructions(
                {compose::VideoCompositionInstruction{TimeRange::make(Time::zero(), D), {layer}}});
            videoComposition->setFrameDuration(Time::make(1, 30));
            videoComposition->setRenderSize(renderSize);

            return exportComposition(context, composition, videoComposition, media::FileType::MPEG4, path);
        },
        std::move(success), std::move(failure));
}

}  // namespace vf::engine
