// The engine's common contract (output location, completion, running a render) and its clip
// operations and composition building blocks.
#include "engine/reel_video_editor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

#include <cmath>

#include "engine/engine_detail.h"
#include "media/compose/video_composition.h"
#include "media/export_session.h"
#include "media/orientation.h"
#include "platform/app_folders.h"
#include "platform/log.h"

namespace vf::engine {

using media::Asset;
using media::AssetTrack;
using media::Composition;
using media::MediaError;
using media::MediaErrorCode;
using media::MediaType;
using media::RenderContext;
using media::RenderOutcome;
using media::RenderRecipe;
using media::Time;
using media::TimeRange;

namespace detail {

RenderOutcome failed(MediaErrorCode code, const QString& message) {
    return RenderOutcome::failed(MediaError{code, message.toStdString()});
}

// On failure the asset's own error goes into `failure`, which must not be null; on success
// `failure` is left untouched.
std::shared_ptr<Asset> openAsset(const QUrl& url, RenderOutcome* failure) {
    auto asset = Asset::assetWithURL(url);
    if (!asset->isReadable()) {
        *failure = RenderOutcome::failed(asset->error());
        return nullptr;
    }
    return asset;
}

// The finite test has to come first: NaN compares false with everything, so it would slip through
// both checks below it. A start of 0 is accepted, while an end equal to the start is refused
// because the range would be empty.
std::optional<QString> checkTimes(double start, double end) {
    if (!std::isfinite(start) || !std::isfinite(end))
        return QStringLiteral("The start and end times must be numbers.");
    if (start < 0) return QStringLiteral("The start time cannot be before the beginning of the movie.");
    if (end <= start) return QStringLiteral("The end time must come after the start time.");
    return std::nullopt;
}

// Refuses a start at or past the end of the movie, but not a negative one, so checkTimes has to
// run first. The end is not clipped here: start 8 and end 15 in a 10 second movie give [8, 15).
// Times are counted in the movie's own units, so 1.5 seconds at a timescale of 600 becomes 900;
// 600 also stands in when the movie gives no positive timescale.
std::optional<TimeRange> rangeInMovie(const Asset& asset, double start, double end, RenderOutcome* failure) {
    const Time duration = asset.duration();
    if (!duration.isNumeric() || start >= duration.seconds()) {
        *failure = failed(MediaErrorCode::InvalidArgument,
                          QStringLiteral("The start time lies beyond the end of the movie."));
        return std::nullopt;
    }
    const int32_t timescale = duration.timescale > 0 ? duration.timescale : 600;
    return TimeRange::fromTimeToTime(Time::makeWithSeconds(start, timescale),
                                     Time::makeWithSeconds(end, timescale));
}

// The negated comparison also catches NaN, and a rate of exactly 1 falls back to 1/30 as well.
// Rates are kept to a thousandth: 29.97 gives 1000/29970 of a second. The upper bound of 240 keeps
// the rounded value well inside 32 bits.
media::Time frameDurationOf(const AssetTrack& track) {
    const double fps = track.nominalFrameRate();
    if (!(fps > 1.0) || fps > 240.0) return Time::make(1, 30);
    return Time::make(1000, int32_t(std::lround(fps * 1000.0)));
}

std::optional<QString> speedRefusal(const Asset& asset, const AssetTrack& picture, double by) {
    // The sound's tempo filter chains as many stages as a speed needs, so what bounds a speed
    // is the movie it makes: at least one picture long, and no picture longer than an MPEG-4
    // file can say (a sample's duration is 32 bits of the 90 kHz clock pictures are written in).
    constexpr double kLongestPicture = 4294967295.0 / 90000.0;  // seconds, about 13 hours
    // Both limits are measured in pictures at the track's nominal rate. A movie of 10.05 seconds
    // at 30 pictures a second, played 400 times as fast, would last about 0.025 seconds, less than
    // the 0.033 of one picture, so it is refused and the message names 301 as the most. At the
    // slow end, a speed of 0.0000005 would stretch each picture to some 66,667 seconds, past the
    // limit of about 47,722.
    const double frame = frameDurationOf(picture).seconds();
    if (asset.duration().seconds() / by < frame)
        return QStringLiteral("At %1 times the speed the movie would last less than one picture; the most it can "
                              "be sped up is %2 times.")
            .arg(by)
            .arg(std::floor(asset.duration().seconds() / frame));
    if (frame / by > kLongestPicture)
        return QStringLiteral("At %1 times the speed each picture would last longer than a movie file can hold.")
            .arg(by);
    return std::nullopt;
}

RenderOutcome exportComposition(RenderContext& context, std::shared_ptr<Composition> composition,
                                std::shared_ptr<media::VideoCompositing> videoComposition, media::FileType fileType,
                                const QString& path, bool copiesUntouchedPicture) {
    // Runs inside a job's build step and returns the export's outcome unchanged.
    // `videoComposition` may be null, and then the composition's tracks are exported with no
    // drawing instructions.
    RenderRecipe recipe;
    recipe.composition = std::move(composition);
    recipe.videoComposition = std::move(videoComposition);
    recipe.preset = media::ExportPreset::HighestQuality;
    recipe.fileType = fileType;
    recipe.optimizeForNetworkUse = true;
    // Sound the render leaves as it was (one whole track, unscaled) is kept as it is.
    recipe.copiesUntouchedSound = true;
    recipe.copiesUntouchedVideo = copiesUntouchedPicture;
    recipe.outputPath = path.toStdString();
    return context.exportStep(recipe);
}

}  // namespace detail

using namespace detail;

ReelVideoEditor::ReelVideoEditor() = default;

// An empty directory counts as none given: outputLocation then asks the platform for the Documents
// folder on each call.
ReelVideoEditor::ReelVideoEditor(QString documentsDirectory) : documents_(std::move(documentsDirectory)) {}

// --- Output location and completion ------------------------------------------------------

OutputLocation ReelVideoEditor::outputLocation(const QString& folder, const QString& fileName) const {
    // Creates the folder as a side effect, so the path it returns can be written to. Without a
    // file name the folder's name is used twice: "TrimVideo" gives TrimVideo/TrimVideo.m4v under
    // Documents. That path is the same on every call, so repeated runs of one operation share one
    // output file.
    const QString documents = documents_.isEmpty() ? platform::documentsDirectory() : documents_;
    if (documents.isEmpty()) return {{}, QStringLiteral("The Documents folder cannot be created.")};
    QDir dir(documents);
    if (!dir.mkpath(folder))
        return {{}, QStringLiteral("The folder \"%1\" cannot be created in %2.").arg(folder, documents)};
    const QString name = fileName.isEmpty() ? folder + QStringLiteral(".m4v") : fileName;
    return {dir.filePath(folder + QLatin1Char('/') + name), {}};
}

void ReelVideoEditor::reportOutcome(CompletionRule rule, const RenderOutcome& outcome, const Success& success,
                                    const Failure& failure, const char* operation) {
    // Exactly one of the two callbacks is called, if it was given, and on failure it runs before
    // the log line is written. An error with an empty description counts as no message, and
    // `failure` then receives nullopt. The rule has no effect on the callbacks; it only picks the
    // wording of the log line when there is no message.
    if (outcome.succeeded()) {
        if (success) success(QUrl::fromLocalFile(QString::fromStdString(outcome.outputPath)));
        return;
    }
    std::optional<QString> message;
    if (outcome.error && !outcome.error->localizedDescription.empty())
        message = QString::fromStdString(outcome.error->localizedDescription);
    if (failure) failure(message);
    if (message) {
        platform::log("%@ failed: %@", operation, *message);
    } else if (rule == CompletionRule::ErrorOnly) {
        platform::log("%@ ended without success and without an error", operation);
    } else {
        platform::log("%@ failed: %@", operation, nullptr);
    }
}

void ReelVideoEditor::failLater(const char* operation, const QString& message, Failure failure) {
    // The callback is queued on the application object, so a caller whose arguments are refused
    // gets its answer after its own call has returned, as with a real render. With no application
    // object there is no queue, and the callback runs at once, inside the call. `operation` is
    // kept as a bare pointer until then, so it must be a string literal or live as long.
    auto deliver = [operation, message, failure = std::move(failure)] {
        if (failure) failure(message);
        platform::log("%@ failed: %@", operation, message);
    };
    if (auto* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(app, std::move(deliver), Qt::QueuedConnection);
    } else {
        deliver();
    }
}

std::shared_ptr<media::RenderJob> ReelVideoEditor::render(const char* operation, CompletionRule rule, Build build,
                                                          Success success, Failure failure) {
    // The completion handler takes over both callbacks and holds them until the job ends, when
    // reportOutcome chooses between them. `operation` is again captured as a bare pointer and must
    // outlive the job.
    return media::RenderRunner::shared().run(
        media::RenderTask(std::move(build)),
        [rule, operation, success = std::move(success), failure = std::move(failure)](
            const RenderOutcome& outcome) { reportOutcome(rule, outcome, success, failure, operation); });
}

void ReelVideoEditor::deleteFile(const QUrl& url) {
    // A URL made from a bare path has no file scheme, so its whole text is taken as the path. A
    // file that does not exist is not an error and is passed over silently.
    const QString path = url.isLocalFile() ? url.toLocalFile() : url.toString();
    if (!QFileInfo::exists(path)) return;
    QFile file(path);
    if (!file.remove())
        platform::log("Unable to delete file: %@ : %@.", file.errorString(), "deleteFile(_:)");
}

// --- Clip operations ---------------------------------------------------------------------

void ReelVideoEditor::trimVideo(const QUrl& sourceURL, double startTime, double endTime, Success success,
                                Failure failure) {
    // What can be judged without opening the movie is checked here, before a job starts; the rest
    // waits for the build step. The same pattern holds in the operations below. `failure` is moved
    // from only on branches that return, so it is still intact for the final render call.
    if (auto bad = checkTimes(startTime, endTime)) return failLater("trimVideo", *bad, std::move(failure));
    const OutputLocation out = outputLocation(QStringLiteral("TrimVideo"));
    if (!out.ok()) return failLater("trimVideo", out.folderError, std::move(failure));
    render(
        "trimVideo", CompletionRule::AlwaysReport,
        [sourceURL, startTime, endTime, path = out.path](RenderContext& context) {
            // openAsset and rangeInMovie write their reason into this outcome, which is why each
            // early return hands it back as it is.
            RenderOutcome outcome;
            auto asset = openAsset(sourceURL, &outcome);
            if (!asset) return outcome;
            const auto range = rangeInMovie(*asset, startTime, endTime, &outcome);
            if (!range) return outcome;
            RenderRecipe recipe;
            recipe.asset = asset;
            recipe.preset = media::ExportPreset::HighestQuality;
            recipe.fileType = media::FileType::MPEG4;
            recipe.timeRange = *range;
            recipe.outputPath = path.toStdString();
            return context.exportStep(recipe);
        },
        std::move(success), std::move(failure));
}

void ReelVideoEditor::trimAudio(const QUrl& sourceURL, double startTime, double stopTime, Success success,
                                Failure failure) {
    if (auto bad = checkTimes(startTime, stopTime)) return failLater("trimAudio", *bad, std::move(failure));
    // The source's full name, extension included, goes into the output name: song.mp3 becomes
    // TrimAudio/song.mp3.m4a. Sources with different names therefore keep separate results, while
    // files of the same name from different folders share one.
    const QString sourceName =
        QFileInfo(sourceURL.isLocalFile() ? sourceURL.toLocalFile() : sourceURL.path()).fileName();
    const OutputLocation out =
        outputLocation(QStringLiteral("TrimAudio"), sourceName + QStringLiteral(".m4a"));
    if (!out.ok()) return failLater("trimAudio", out.folderError, std::move(failure));
    render(
        "trimAudio", CompletionRule::ErrorOnly,
        [sourceURL, startTime, stopTime, path = out.path](RenderContext& context) {
            RenderOutcome outcome;
            auto asset = openAsset(sourceURL, &outcome);
            if (!asset) return outcome;
            // Tested before the times, so a file without sound is reported as such even when the
            // requested start also lies past its end.
            if (asset->tracksWithMediaType(MediaType::Audio).empty())
                return failed(MediaErrorCode::NoMediaTracks, QStringLiteral("The file has no sound to cut."));
            const auto range = rangeInMovie(*asset, startTime, stopTime, &outcome);
            if (!range) return outcome;
            RenderRecipe recipe;
            recipe.asset = asset;
            recipe.preset = media::ExportPreset::AppleM4A;
            recipe.fileType = media::FileType::AppleM4A;
            recipe.timeRange = *range;
            recipe.outputPath = path.toStdString();
            return context.exportStep(recipe);
        },
        std::move(success), std::move(failure));
}

void ReelVideoEditor::videoScaleAssetSpeed(const QUrl& fromURL, double by, Success success, Failure failure) {
    // NaN would pass the comparison with zero, hence the separate finite test. Zero must be kept
    // out because the track lengths are multiplied by 1 / by further down.
    if (!std::isfinite(by) || by <= 0.0)
        return failLater("videoScaleAssetSpeed", QStringLiteral("The speed must be a number above zero."),
                         std::move(failure));
    const OutputLocation out = outputLocation(QStringLiteral("SpeedVideo"));
    if (!out.ok()) return failLater("videoScaleAssetSpeed", out.folderError, std::move(failure));
    render(
        "videoScaleAssetSpeed", CompletionRule::ErrorOnly,
        [fromURL, by, path = out.path](RenderContext& context) {
            RenderOutcome outcome;
            auto asset = openAsset(fromURL, &outcome);
            if (!asset) return outcome;
            const auto videos = asset->tracksWithMediaType(MediaType::Video);
            if (videos.empty())
                return failed(MediaErrorCode::NoMediaTracks, QStringLiteral("The movie has no video track."));
            // Needs the first video track for its picture length, so it has to follow the check
            // for an empty list.
            if (auto refusal = speedRefusal(*asset, videos.front(), by))
                return failed(MediaErrorCode::InvalidArgument, *refusal);
            auto composition = Composition::composition();
            auto video = composition->addMutableTrackWithMediaType(MediaType::Video);
            const TimeRange whole = TimeRange::make(Time::zero(), asset->duration());
            // Each track keeps its own length, divided by the speed.
            auto scaleTrack = [by](media::CompositionTrack& track) {
                // The range is read from the composed track, so scaling must come after the
                // insertion. At speed 2 a picture of 10 seconds becomes 5 and a sound of 9.8
                // becomes 4.9; at 0.5 they become 20 and 19.6. A target that comes out as zero is
                // reported as a failure without trying to scale.
                const TimeRange range = track.timeRange();
                const Time target = media::multiplyByFloat64(range.duration, 1.0 / by);
                return target > Time::zero() && track.scaleTimeRange(range, target);
            };
            const auto audios = asset->tracksWithMediaType(MediaType::Audio);
            if (!audios.empty()) {
                auto audio = composition->addMutableTrackWithMediaType(MediaType::Audio);
                // The && keeps the scaling from running on a track that received nothing. Trouble
                // with the sound does not fail the render, unlike trouble with the picture below:
                // the sound track is taken out again so that no half-prepared one is exported.
                if (audio->insertTimeRange(whole, audios.front(), Time::zero()) && scaleTrack(*audio)) {
                    audio->setPreferredTransform(audios.front().preferredTransform());
                } else {
                    composition->removeTrack(audio);  // the picture alone, as with a silent movie
                }
            }
            if (!video->insertTimeRange(whole, videos.front(), Time::zero()))
                return failed(MediaErrorCode::InvalidArgument,
                              QStringLiteral("Inserting time range failed."));
            if (!scaleTrack(*video))
                return failed(MediaErrorCode::InvalidArgument,
                              QStringLiteral("The movie is too short to play at that speed."));
            video->setPreferredTransform(videos.front().preferredTransform());
            return exportComposition(context, composition, nullptr, media::FileType::MPEG4, path);
        },
        std::move(success), std::move(failure));
}

void ReelVideoEditor::mergeVideoWithAudio(const QUrl& videoUrl, const QUrl& audioUrl, Success success,
                                          Failure failure) {
    const OutputLocation out = outputLocation(QStringLiteral("MergeVideowithAudio"));
    if (!out.ok()) return failLater("mergeVideoWithAudio", out.folderError, std::move(failure));
    render(
        "mergeVideoWithAudio", CompletionRule::ErrorOnly,
        [videoUrl, audioUrl, path = out.path](RenderContext& context) {
            RenderOutcome outcome;
            auto videoAsset = openAsset(videoUrl, &outcome);
            if (!videoAsset) return outcome;
            auto audioAsset = openAsset(audioUrl, &outcome);
            if (!audioAsset) return outcome;
            const auto videos = videoAsset->tracksWithMediaType(MediaType::Video);
            if (videos.empty())
                return failed(MediaErrorCode::NoMediaTracks, QStringLiteral("The movie has no video track."));
            const auto audios = audioAsset->tracksWithMediaType(MediaType::Audio);
            if (audios.empty())
                return failed(MediaErrorCode::NoMediaTracks,
                              QStringLiteral("The sound file has no audio track."));
            auto composition = Composition::composition();
            auto video = composition->addMutableTrackWithMediaType(MediaType::Video);
            auto audio = composition->addMutableTrackWithMediaType(MediaType::Audio);
            // The first picture track's own duration, not that of the whole file, sets the length
            // requested from both sources, so a longer sound is cut where the picture ends. Sound
            // already in the movie is left out, because only the movie's video track is inserted.
            const TimeRange length = TimeRange::make(Time::zero(), videos.front().timeRange().duration);
            MediaError error;
            // The || stops at the first insertion that fails, so `error` describes that one.
            if (!video->insertTimeRange(length, videos.front(), Time::zero(), &error) ||
                !audio->insertTimeRange(length, audios.front(), Time::zero(), &error))
                return RenderOutcome::failed(error);
            video->setPreferredTransform(videos.front().preferredTransform());
            // Only the sound is new: the picture is copied as it is.
            return exportComposition(context, composition, nullptr, media::FileType::MPEG4, path, true);
        },
        std::move(success), std::move(failure));
}

void ReelVideoEditor::mergeTwoVideosArry(std::vector<std::shared_ptr<Asset>> arrayVideos, Success success,
                                         Failure failure) {
    // Any number of movies from one upwards is accepted. Ruling out an empty list here is also
    // what lets placements.front() be used later: each pass of the loop either adds a placement or
    // leaves with a failure.
    if (arrayVideos.empty())
        return failLater("mergeTwoVideosArry", QStringLiteral("There are no movies to join."),
                         std::move(failure));
    const OutputLocation out = outputLocation(QStringLiteral("MergeTwoVideos"));
    if (!out.ok()) return failLater("mergeTwoVideosArry", out.folderError, std::move(failure));
    render(
        "mergeTwoVideosArry", CompletionRule::ErrorOnly,
        [assets = std::move(arrayVideos), path = out.path](RenderContext& context) {
            auto composition = Composition::composition();
            auto video = composition->addMutableTrackWithMediaType(MediaType::Video);
            auto audio = composition->addMutableTrackWithMediaType(MediaType::Audio);
            struct Placement {
                AssetTrack source;
                Time at;
            };
            std::vector<Placement> placements;
            bool anySound = false;
            // Where the next movie starts. Movies of 5 and 3 seconds are placed at 0 and 5, and
            // the cursor ends at 8, the length of the whole result.
            Time cursor = Time::zero();
            // A track that ends early (a silent movie, a short soundtrack) is padded with
            // an empty stretch so the next movie's sound stays with its picture.
            auto padTo = [](media::CompositionTrack& track, const Time& end) {
                // An empty track is taken to end at zero without asking for its range. If the
                // first movie is silent and lasts 5 seconds, the sound track gets an empty stretch
                // [0, 5), and the second movie's sound then goes in at 5.
                const Time trackEnd = track.isEmpty() ? Time::zero() : track.timeRange().end();
                if (trackEnd < end) track.insertEmptyTimeRange(TimeRange::fromTimeToTime(trackEnd, end));
            };
            for (size_t i = 0; i < assets.size(); ++i) {
                const auto& asset = assets[i];
                // A null entry in the list is treated like a movie without video, and the message
                // counts positions from one.
                const auto videos =
                    asset ? asset->tracksWithMediaType(MediaType::Video) : std::vector<AssetTrack>{};
                if (videos.empty())
                    return failed(MediaErrorCode::NoMediaTracks,
                                  QStringLiteral("Movie %1 of the list has no video track.").arg(i + 1));
                const TimeRange whole = TimeRange::make(Time::zero(), asset->duration());
                MediaError error;
                if (!video->insertTimeRange(whole, videos.front(), cursor, &error))
                    return RenderOutcome::failed(error);
                const auto audios = asset->tracksWithMediaType(MediaType::Audio);
                if (!audios.empty()) {
                    if (!audio->insertTimeRange(whole, audios.front(), cursor, &error))
                        return RenderOutcome::failed(error);
                    anySound = true;
                }
                placements.push_back({videos.front(), cursor});
                // The cursor moves by the duration of the whole asset, not of either track, and
                // both tracks are then filled up to it. Padding has to follow this step, since it
                // needs the new end; skipping it would leave a short track ending before the next
                // insertion point.
                cursor = cursor + asset->duration();
                padTo(*video, cursor);
                padTo(*audio, cursor);
            }
            // When no movie had sound, this track holds nothing but padding.
            if (!anySound) composition->removeTrack(audio);

            std::shared_ptr<media::VideoCompositing> drawing;
            const AssetTrack& first = placements.front().source;
            // Turn and size are compared exactly, so a single movie of another size or rotation
            // sends the whole list through the drawing path. In the other case `drawing` stays
            // null.
            const bool alike = std::all_of(placements.begin(), placements.end(), [&](const Placement& p) {
                return p.source.preferredTransform() == first.preferredTransform() &&
                       p.source.naturalSize() == first.naturalSize();
            });
            if (alike) {
                // One shape and turn: the track carries it, the pictures pass as they are.
                video->setPreferredTransform(first.preferredTransform());
            } else {
                // Each movie turned upright and fitted into the first one's upright frame.
                const QSize renderSize = media::uprightFrame(first).size;
                // All movies lie in one composed track, so one layer serves them all, given a new
                // transform at each movie's start time. Frame size and picture rate come from the
                // first movie, and the single instruction has to span everything from zero to the
                // cursor.
                compose::LayerInstruction layer(video->trackID());
                for (const auto& p : placements)
                    layer.setTransform(ReelVideoEditor::fittedTransform(p.source, QSizeF(renderSize)), p.at);
                auto videoComposition = compose::VideoComposition::videoComposition();
                videoComposition->setRenderSize(renderSize);
                videoComposition->setFrameDuration(frameDurationOf(first));
                videoComposition->setInstructions(
                    {compose::VideoCompositionInstruction{TimeRange::make(Time::zero(), cursor), {layer}}});
                drawing = videoComposition;
            }
            return exportComposition(context, composition, drawing, media::FileType::MPEG4, path);
        },
        std::move(success), std::move(failure));
}

// --- Building blocks ---------------------------------------------------------------------

OrientationInfo ReelVideoEditor::orientationFromTransform(const media::AffineTransform& t) {
    // Matches the four rotation terms exactly and ignores the translation. The flag is true for
    // the two quarter turns; a half turn reports Down with false. Anything else, including a
    // mirrored or scaled transform, falls through to Up.
    if (t.a == 0 && t.b == 1 && t.c == -1 && t.d == 0) return {ImageOrientation::Right, true};
    if (t.a == 0 && t.b == -1 && t.c == 1 && t.d == 0) return {ImageOrientation::Left, true};
    if (t.a == -1 && t.b == 0 && t.c == 0 && t.d == -1) return {ImageOrientation::Down, false};
    return {ImageOrientation::Up, false};
}

media::AffineTransform ReelVideoEditor::fittedTransform(const AssetTrack& source, QSizeF standardSize) {
    const media::UprightFrame frame = media::uprightFrame(source);
    const media::AffineTransform& turn = frame.transform;  // upright, corner at the origin
    const QSizeF upright = QSizeF(frame.size);
    const double W = standardSize.width(), H = standardSize.height();
    const double w = upright.width(), h = upright.height();
    // Guards the divisions below: a source without a usable size gets its turn alone.
    if (w <= 0 || h <= 0) return turn;
    // A wide picture fills the frame's height, a tall or square one its width; centred.
    const double r = h < w ? H / h : W / w;
    // One factor serves both directions, so the proportions are kept and the other side may fall
    // short of the frame or pass it. A 1440x1080 picture in a 1920x1080 frame gets r = 1 and is
    // moved 240 to the right; a 1920x1080 picture in a 1080x1920 frame gets r of about 1.78,
    // becomes about 3413 wide and starts near x = -1167.
    const auto scale = media::AffineTransform::makeScale(r, r);
    const auto move = media::AffineTransform::makeTranslation(W / 2 - w * r / 2, H / 2 - h * r / 2);
    // The order matters: the offsets are worked out from the scaled size (w * r), so the move has
    // to be applied after the scaling, and the scaling after the turn has brought the corner to
    // the origin.
    return media::AffineTransform::concat(media::AffineTransform::concat(turn, scale), move);
}

compose::LayerInstruction ReelVideoEditor::videoCompositionInstructionForTrackWithSizeandTime(
    const media::CompositionTrack& track, const Asset& asset, QSizeF standardSize, Time atTime) {
    // The instruction addresses the composed track by its ID, but turn and size are read from the
    // asset's first video track, so `asset` must be the one placed in `track` at `atTime`. With no
    // video in the asset the instruction comes back without a transform.
    compose::LayerInstruction instruction(track.trackID());
    const auto videos = asset.tracksWithMediaType(MediaType::Video);
    if (!videos.empty()) instruction.setTransform(fittedTransform(videos.front(), standardSize), atTime);
    return instruction;
}

std::shared_ptr<Composition> ReelVideoEditor::getVideoComposition(const std::shared_ptr<Asset>& asset) {
    auto composition = Composition::composition();
    const auto videos = asset ? asset->tracksWithMediaType(MediaType::Video) : std::vector<AssetTrack>{};
    // A null asset or one without video gives an empty composition rather than null, so callers
    // have to look for tracks, not for a null pointer.
    if (videos.empty()) return composition;
    const TimeRange whole = TimeRange::make(Time::zero(), asset->duration());
    auto video = composition->addMutableTrackWithMediaType(MediaType::Video);
    video->setPreferredTransform(videos.front().preferredTransform());
    // A failed insertion, here or for the sound below, returns a fresh empty composition, so a
    // partly filled one does not reach the caller.
    if (!video->insertTimeRange(whole, videos.front(), Time::zero())) return Composition::composition();
    // A silent movie keeps its picture alone.
    const auto audios = asset->tracksWithMediaType(MediaType::Audio);
    if (!audios.empty()) {
        auto audio = composition->addMutableTrackWithMediaType(MediaType::Audio);
        if (!audio->insertTimeRange(whole, audios.front(), Time::zero())) return Composition::composition();
    }
    return composition;
}

}  // namespace vf::engine
