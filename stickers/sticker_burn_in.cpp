#include "stickers/sticker_burn_in.h"

#include "media/asset.h"
#include "media/render_runner.h"

namespace vf::stickers {

std::shared_ptr<media::RenderJob> burnInStickers(const QUrl& sourceURL, const QImage& overlay,
                                                 const QString& outputPath, const QString& soundPath,
                                                 editor::SoundRenderCompletion completion) {
    media::RenderTask task = [sourceURL, overlay, output = outputPath.toStdString(),
                              soundPath](media::RenderContext& context) -> media::RenderOutcome {
        // The movie's own size and the high-quality settings: every later tool works on this
        // movie, so a smaller or softer one would cost the rest of the session too.
        constexpr auto kPreset = media::ExportPreset::HighestQuality;
        bool hasSound = false;
        if (auto source = media::Asset::assetWithURL(sourceURL); source && source->isReadable())
            hasSound = !source->tracksWithMediaType(media::MediaType::Audio).empty();
        if (!hasSound) return editor::overlayPassStep(context, sourceURL, overlay, output, 0.0f, 1.0f, {}, kPreset);
        // The extraction is waited for: a sound that cannot be taken out fails the render
        // instead of leaving a silent movie.
        const media::RenderOutcome extracted =
            editor::extractAudioStep(context, sourceURL, soundPath.toStdString(), 0.0f, 0.1f);
        if (!extracted.succeeded()) return extracted;
        return editor::overlayPassStep(context, sourceURL, overlay, output, 0.1f, 1.0f,
                                       QUrl::fromLocalFile(soundPath), kPreset);
    };
    return media::RenderRunner::shared().run(std::move(task), [completion = std::move(completion)](
                                                                  const media::RenderOutcome& outcome) {
        if (completion) completion(outcome);
    });
}

}  // namespace vf::stickers
