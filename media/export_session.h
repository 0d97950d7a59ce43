#pragma once
// Writes an asset or a composition to a new movie (or sound) file on a worker thread.
//
//   auto session = ExportSession::create(asset, ExportPreset::Passthrough);
//   session->setOutputURL(path);
//   session->setOutputFileType(FileType::QuickTimeMovie);
//   session->setTimeRange(TimeRange::make(start, duration));
//   session->exportAsynchronously([session] { /* worker thread: read status(), error() */ });
//
// The file is written under a temporary name in the output's folder and renamed to the
// output path only when complete: a failed or cancelled export leaves nothing at the output
// path. An output path that is already taken makes the export fail, unless the session
// replaces existing output (setReplacesExistingOutput): then the finished file is renamed over
// the old one only on success, and a failure leaves the old file untouched. The source stays
// readable while the export runs even if its path is replaced, so a render may write over the
// very file it reads.
//
// Presets:
//   HighestQuality  H.264 High profile, libx264 preset "superfast", CRF 18, at the source's
//                   size; AAC 192 kb/s (stereo, or mono for mono sources). Why these
//                   settings: the comment by settingsFor() in transcode.cpp.
//   MediumQuality   H.264 Main profile, libx264 preset "veryfast", CRF 23, scaled down to fit
//                   within 1280x720 (or 720x1280 for tall frames); AAC 128 kb/s.
//   AppleM4A        AAC 192 kb/s sound only; the picture is dropped.
//   Passthrough     the compressed streams copied without re-encoding, cut to the time range
//                   (an edit list makes playback start on the asked frame; a range that starts
//                   between two pictures starts with the one on screen then, up to a picture's
//                   time earlier). Falls back to
//                   HighestQuality where copying cannot express the result (a video
//                   composition, scaled or concatenated segments, an M4A file type).
// Every picture written is 8-bit 4:2:0 with even width and height: an odd size loses its
// last column / row.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QUrl>

#include "media/asset.h"
#include "media/composition.h"
#include "media/media_error.h"
#include "media/time.h"
#include "media/video_compositing.h"

namespace vf::media {

enum class ExportPreset { HighestQuality, MediumQuality, AppleM4A, Passthrough };
enum class FileType { QuickTimeMovie, MPEG4, AppleM4A };

// "com.apple.quicktime-movie", "public.mpeg-4", "com.apple.m4a-audio"; also "mov", "mp4", "m4a".
std::optional<FileType> fileTypeFromIdentifier(std::string_view identifier);
const char* fileTypeIdentifier(FileType type);
// The movie file type a path's extension names: .mp4 and .m4v MPEG-4, .mov QuickTime (any
// case); nothing for another extension.
std::optional<FileType> movieFileTypeForPath(std::string_view path);

enum class ExportStatus { Unknown = 0, Waiting = 1, Exporting = 2, Completed = 3, Failed = 4, Cancelled = 5 };

class ExportSession : public std::enable_shared_from_this<ExportSession> {
public:
    static std::shared_ptr<ExportSession> create(std::shared_ptr<Asset> asset, ExportPreset preset);
    static std::shared_ptr<ExportSession> create(std::shared_ptr<Composition> composition, ExportPreset preset);
    ~ExportSession();
    ExportSession(const ExportSession&) = delete;
    ExportSession& operator=(const ExportSession&) = delete;

    // The presets that can export this asset: none for an unreadable asset; AppleM4A only
    // with an audio track; the video presets with a video or an audio track.
    static std::vector<ExportPreset> exportPresetsCompatibleWithAsset(const Asset& asset);

    ExportPreset presetName() const { return preset_; }
    void setOutputURL(const QUrl& url);
    void setOutputURL(const std::string& path) { outputPath_ = path; }
    const std::string& outputPath() const { return outputPath_; }
    QUrl outputURL() const { return QUrl::fromLocalFile(QString::fromStdString(outputPath_)); }
    void setOutputFileType(FileType type) { fileType_ = type; }
    // False (and nothing changed) for an unknown identifier.
    bool setOutputFileType(std::string_view identifier);
    std::optional<FileType> outputFileType() const { return fileType_; }
    // Default: the whole source. Clamped to the source; a range that is not a valid time
    // range (an invalid time, its end before its start) or lies wholly outside the source
    // makes the export fail.
    void setTimeRange(const TimeRange& range) {
        timeRange_ = range;
        timeRangeSet_ = true;
    }
    TimeRange timeRange() const { return timeRange_; }
    // On: a file already at the output path is replaced when, and only when, the export
    // completes (the folder is synced after the rename). Off (default): such a file makes
    // the export fail.
    void setReplacesExistingOutput(bool on) { replacesExistingOutput_ = on; }
    bool replacesExistingOutput() const { return replacesExistingOutput_; }
    // Puts the movie's index at the front of the file, so it can play while downloading.
    void setShouldOptimizeForNetworkUse(bool on) { optimizeForNetwork_ = on; }
    bool shouldOptimizeForNetworkUse() const { return optimizeForNetwork_; }
    // On: a picture this export would only re-encode (one unscaled range of one file from
    // its first picture, no video composition, at a size the preset keeps, in a codec the
    // file type holds) is copied as it is, whatever its samples (HDR stays HDR, tagged as the
    // source is; 4:4:4, 10-bit), its size (odd) or its pixels' shape, while the sound is encoded
    // as the preset says. For renders that change only the sound. MediumQuality always
    // re-encodes (it is asked for to make the picture smaller). Off by default.
    void setCopiesUntouchedVideo(bool on) { copiesUntouchedVideo_ = on; }
    bool copiesUntouchedVideo() const { return copiesUntouchedVideo_; }
    // On: beside a picture this export encodes, sound that is one untouched piece of one file
    // (as PacketCopy qualifies it) is copied as it is, in whatever codec, channels and profile
    // it has (5.1 HE-AAC stays 5.1 HE-AAC), wherever the file type holds it. For renders that
    // change only the picture and keep the sound. Off (default): only sound the preset's
    // encoder would write in the same form (AAC, mono or stereo, at most 48 kHz) is copied;
    // anything else is encoded as the preset says.
    void setCopiesUntouchedSound(bool on) { copiesUntouchedSound_ = on; }
    bool copiesUntouchedSound() const { return copiesUntouchedSound_; }
    void setVideoComposition(std::shared_ptr<VideoCompositing> compositing) { videoComposition_ = std::move(compositing); }
    const std::shared_ptr<VideoCompositing>& videoComposition() const { return videoComposition_; }

    // Starts the export on its own worker thread. `completion` runs exactly once, on that
    // thread (never the caller's), after status() has become Completed, Failed or
    // Cancelled. The session keeps itself alive until then. A second call does nothing.
    void exportAsynchronously(std::function<void()> completion);
    // Asks a running export to stop; it ends with status Cancelled.
    void cancelExport();
    // Blocks until the completion has run (for tools and tests).
    void waitUntilFinished();

    ExportStatus status() const { return status_.load(); }
    // Set when status() is Failed or Cancelled.
    std::optional<MediaError> error() const;
    // 0 to 1.
    float progress() const { return progress_.load(); }
    // For a Passthrough export that has completed: whether the compressed streams were
    // copied (false when a copy could not express the result and they were re-encoded with
    // the HighestQuality settings instead).
    bool copiedStreams() const { return copiedStreams_.load(); }

private:
    ExportSession(std::shared_ptr<Asset> asset, std::shared_ptr<Composition> composition, ExportPreset preset);
    void run(std::function<void()> completion);

    std::shared_ptr<Asset> asset_;
    std::shared_ptr<Composition> composition_;
    ExportPreset preset_;
    std::string outputPath_;
    std::optional<FileType> fileType_;
    TimeRange timeRange_;
    bool timeRangeSet_ = false;
    bool optimizeForNetwork_ = false;
    bool replacesExistingOutput_ = false;
    bool copiesUntouchedVideo_ = false;
    bool copiesUntouchedSound_ = false;
    std::shared_ptr<VideoCompositing> videoComposition_;

    std::atomic<ExportStatus> status_{ExportStatus::Waiting};
    std::atomic<float> progress_{0};
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> copiedStreams_{false};
    mutable std::mutex mutex_;
    std::optional<MediaError> error_;
    bool started_ = false;
    bool finished_ = false;
    std::condition_variable finishedCondition_;
};

}  // namespace vf::media
