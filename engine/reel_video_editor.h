#pragma once
// The editing engine: clip operations (trim, speed, soundtrack, joining), picture renders
// (effects, stickers and captions, entrances) and the photo-library album.
//
//   engine::ReelVideoEditor().videoScaleAssetSpeed(url, 2.0,
//       [](const QUrl& output) { /* main thread */ },
//       [](const std::optional<QString>& message) { /* main thread */ });
//
// The engine keeps no state: make one for each job and drop it; the render carries on alone.
// Each render writes its own fixed file under the Documents folder ("SpeedVideo/SpeedVideo.m4v"
// and so on), so a second render of a kind replaces the first one's movie: copy a result
// elsewhere before starting another render of the same kind.
//
// What a caller can rely on:
// - Every render call ends in exactly one of `success` (the output file's URL) or `failure`
//   (a sentence for the user, or nothing when the export gave no reason), on the Qt main
//   thread, never inside the call itself.
// - Renders run through the app's render runner, one at a time. The output file is replaced
//   only when the render succeeded: a failed render leaves the previous movie as it was, and a
//   source may be the very file its render replaces.
// - Bad arguments fail instead of rendering nonsense: a time that is not a number or is out of
//   order, a speed that is not a positive number, a grid position outside 0-8, a sticker
//   image that does not exist, a movie or sound file without the track the render needs.
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "media/affine_transform.h"
#include "media/asset.h"
#include "media/compose/layer_instruction.h"
#include "media/composition.h"
#include "media/render_runner.h"
#include "media/time.h"
#include "platform/photos/photo_library.h"

namespace vf::platform {
class ViewController;
enum class ImagePickerSourceType;
}  // namespace vf::platform

namespace vf::engine {

using Success = std::function<void(const QUrl& output)>;
using Failure = std::function<void(const std::optional<QString>& message)>;

// How a render reads its export's end. Both report exactly one outcome; they differ in what
// the log gets.
enum class CompletionRule {
    AlwaysReport,  // success, or failure with the error's text (none when the export gave none)
    ErrorOnly,     // the same; an export that ended without success and without an error
                   // reports failure with no text (and the log says so)
};

// The orientation of a picture, in the numbering of the phone platform's image orientation.
enum class ImageOrientation { Up = 0, Down = 1, Left = 2, Right = 3 };

struct OrientationInfo {
    ImageOrientation orientation = ImageOrientation::Up;
    bool isPortrait = false;
};

using AlbumHandler = std::function<void(const std::optional<photos::Album>& album)>;
using SaveHandler = std::function<void(bool success, const std::optional<photos::Error>& error)>;

// An output location: the file the render writes, or why its folder cannot be made.
struct OutputLocation {
    QString path;         // set when the folder exists
    QString folderError;  // set when it does not
    bool ok() const { return folderError.isEmpty(); }
};

class ReelVideoEditor {
public:
    // Renders under the app's Documents folder.
    ReelVideoEditor();
    // Renders under `documentsDirectory` instead (the command-line tool, tests).
    explicit ReelVideoEditor(QString documentsDirectory);

    // --- Output location and completion --------------------------------------------------
    // Documents/<folder>/<folder>.m4v, or Documents/<folder>/<fileName> when a name is given.
    // The folder is made when missing.
    OutputLocation outputLocation(const QString& folder, const QString& fileName = {}) const;
    // Calls `success` or `failure` for a finished render under `rule`.
    static void reportOutcome(CompletionRule rule, const media::RenderOutcome& outcome,
                              const Success& success, const Failure& failure, const char* operation);

    // --- Clip operations ------------------------------------------------------------------
    // The range [startTime, endTime) seconds, at the movie's own timescale, as an MPEG-4
    // movie in TrimVideo/TrimVideo.m4v. An end past the movie's end stops at the end.
    void trimVideo(const QUrl& sourceURL, double startTime, double endTime, Success success, Failure failure);
    // The sound of [startTime, stopTime) as an M4A file in TrimAudio/<source file name>.m4a.
    void trimAudio(const QUrl& sourceURL, double startTime, double stopTime, Success success,
                   Failure failure);
    // Plays the movie `by` times as fast (2: half the length; 0.5: twice the length), sound
    // and picture alike, sound at its own pitch, any number of channels. SpeedVideo/SpeedVideo.m4v.
    // A speed the movie cannot be made at fails with a sentence saying why: one that would
    // make it shorter than one picture, or a picture longer than a movie file holds.
    void videoScaleAssetSpeed(const QUrl& fromURL, double by, Success success, Failure failure);
    // The movie's picture with the first part of another file's sound, cut to the picture's
    // length. MergeVideowithAudio/MergeVideowithAudio.m4v.
    void mergeVideoWithAudio(const QUrl& videoUrl, const QUrl& audioUrl, Success success, Failure failure);
    // The movies one after another, each upright; sound follows its picture (a silent movie
    // adds silence). When the movies differ in shape or turn, each is fitted into the first
    // one's upright frame. MergeTwoVideos/MergeTwoVideos.m4v.
    void mergeTwoVideosArry(std::vector<std::shared_ptr<media::Asset>> arrayVideos, Success success,
                            Failure failure);

    // --- Picture renders ------------------------------------------------------------------
    // Every frame through one of the 21 effects (filter name "CISepiaTone" or display name
    // "SepiaTone"), sound kept, as a QuickTime movie in EffectVideo/EffectVideo.m4v. Returns the
    // running render (its progress, and cancel), or nullptr when it could not start.
    std::shared_ptr<media::RenderJob> addfiltertoVideo(const QString& strfiltername, const QUrl& strUrl, Success success,
                                                       Failure failure);
    // Burns a sticker picture (the bundle image `imageName`, which wins when not empty) or a
    // caption (`watermarkText`) into one cell of a 3 x 3 grid over the upright picture:
    // positions 0-8 left to right, bottom row first. StickerVideo/StickerVideo.m4v.
    void addStickerorTexttoVideo(const QUrl& videoUrl, const QString& watermarkText, const QString& imageName,
                                 int position, Success success, Failure failure);
    // The same with a sticker picture the caller has read (a PNG or JPEG file the user chose)
    // instead of a bundle image. An empty picture fails.
    void addStickerImagetoVideo(const QUrl& videoUrl, const QImage& sticker, int position, Success success,
                                Failure failure);
    // A one-second entrance: types 0-5 slide in from the right, left, top, bottom, top-left,
    // bottom-right, type 6 fades in, any other type has none. TransitionVideo/TransitionVideo.m4v.
    void transitionAnimation(const QUrl& videoUrl, int type, Success success, Failure failure);
    // A still through one effect (the effects editor's thumbnails). The picture itself comes
    // back when the filter is unknown or gives no output.
    static QImage convertImageToBW(const QString& filterName, const QImage& image);

    // --- Building blocks ------------------------------------------------------------------
    // Right/portrait for (0, 1, -1, 0), Left/portrait for (0, -1, 1, 0), Down for
    // (-1, 0, 0, -1), Up otherwise; the translation is not read. It names no mirror: the
    // renders size and turn pictures with media::uprightFrame().
    static OrientationInfo orientationFromTransform(const media::AffineTransform& transform);
    // The transform that turns `source` upright and scales it to fill `standardSize`, centred.
    static media::AffineTransform fittedTransform(const media::AssetTrack& source, QSizeF standardSize);
    // A layer instruction for `track` with fittedTransform of the asset's first video track
    // set at `atTime` (no transform when the asset has no video track).
    static compose::LayerInstruction videoCompositionInstructionForTrackWithSizeandTime(
        const media::CompositionTrack& track, const media::Asset& asset, QSizeF standardSize,
        media::Time atTime);
    // The asset's first video track (turned as the source) and, when it has one, its first
    // audio track, in full. An empty composition when the asset has no video or a track
    // cannot be inserted.
    static std::shared_ptr<media::Composition> getVideoComposition(
        const std::shared_ptr<media::Asset>& asset);
    // Removes the file at `url` when there is one; logs when it cannot.
    static void deleteFile(const QUrl& url);

    // --- Library, thumbnails, picker ----------------------------------------------------
    // Adds the movie to the album titled `toAlbum` of the shared photo library, creating the
    // album when there is none, in one step on the library's queue (two saves never make two
    // albums). `completionHandler` runs once, on the library's thread, whether or not this
    // engine object still exists.
    void save(const QUrl& videoUrl, const QString& toAlbum, SaveHandler completionHandler);
    // The album titled `title`, created when missing (one step on the library's queue).
    void getAlbum(const QString& title, AlbumHandler completionHandler);
    // A new album titled `title`; none when it cannot be made. Sets "AlbumCreated".
    void createAlbum(const QString& title, AlbumHandler completionHandler);
    // The movie's first picture, upright; a null image (and a red toast with the reason) when
    // there is none. Main thread.
    QImage generateThumbnail(const QUrl& path);
    // Presents the movie picker from `delegate` (which also receives the picks, when it is
    // an image-picker delegate); nothing when the source is not available. Main thread.
    void startMediaBrowser(platform::ViewController* delegate, platform::ImagePickerSourceType sourceType);

private:
    // Runs a render: `build` makes the export on the runner's worker (or says why it cannot),
    // then the outcome is reported under `rule`.
    using Build = std::function<media::RenderOutcome(media::RenderContext&)>;
    std::shared_ptr<media::RenderJob> render(const char* operation, CompletionRule rule, Build build, Success success,
                                             Failure failure);
    // Reports `message` through `failure` later on the main thread.
    static void failLater(const char* operation, const QString& message, Failure failure);
    // The sticker (when not null) or else the caption in cell `position` (already checked).
    void placeStickerOrCaption(const QUrl& videoUrl, const QString& watermarkText, const QImage& sticker,
                               int position, Success success, Failure failure);

    QString documents_;  // empty: the app's Documents folder
};

// The user-defaults key set each time an album is created.
inline const QString kAlbumCreatedKey = QStringLiteral("AlbumCreated");

}  // namespace vf::engine
