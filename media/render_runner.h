#pragma once
// Runs renders one at a time on a worker thread and reports each one's outcome, once, on the
// Qt main thread. Every screen and the editing engine start their renders here instead of
// wiring an ExportSession, a completion hop and file handling by hand.
//
//   media::RenderRecipe recipe;
//   recipe.asset = asset;                       // or recipe.composition
//   recipe.videoComposition = composition;      // optional
//   recipe.preset = media::ExportPreset::HighestQuality;
//   recipe.fileType = media::FileType::QuickTimeMovie;
//   recipe.outputPath = documents + "/croppedvideo1.mp4";
//   media::RenderRunner::shared().run(std::move(recipe),
//       [](const media::RenderOutcome& outcome) { /* main thread, exactly once */ },
//       [](float fraction) { /* main thread, 0..1 */ });
//
// What a caller can rely on:
// - The completion runs exactly once, on the main thread (or, with no application object,
//   on the worker), after the job has ended: Completed, Failed or Cancelled.
// - The output path is replaced only when the render completed: until then a file already
//   there is untouched, and a failed or cancelled render leaves it byte for byte as it was.
//   The source may be the output itself (the source is read through an open descriptor).
// - One heavy job runs at a time (the encoder already uses every core); later jobs wait in
//   order. Progress is reported on the main thread, at most every 100 ms.
// - cancelAll() (app quit, Ctrl-C) cancels the running and waiting jobs, removes their
//   partial files and returns once the worker is idle.
//
// A render of several steps (extract the sound, pass the picture, merge) is a RenderTask: a
// function that runs on the worker, runs its steps one after the other with
// RenderContext::exportStep, and returns the outcome of the whole render.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "media/asset.h"
#include "media/composition.h"
#include "media/export_session.h"
#include "media/media_error.h"
#include "media/time.h"
#include "media/video_compositing.h"

namespace vf::media {

// One export: what to read, how to write it, and where.
struct RenderRecipe {
    std::shared_ptr<Asset> asset;               // the source, or
    std::shared_ptr<Composition> composition;   // a composition of sources
    std::shared_ptr<VideoCompositing> videoComposition;  // optional
    ExportPreset preset = ExportPreset::HighestQuality;
    FileType fileType = FileType::QuickTimeMovie;
    std::optional<TimeRange> timeRange;         // default: the whole source
    bool optimizeForNetworkUse = false;
    bool copiesUntouchedVideo = false;          // ExportSession::setCopiesUntouchedVideo
    bool copiesUntouchedSound = false;          // ExportSession::setCopiesUntouchedSound
    std::string outputPath;                     // replaced on success only
};

struct RenderOutcome {
    ExportStatus status = ExportStatus::Failed;  // Completed, Failed or Cancelled
    std::string outputPath;                      // set when Completed
    std::optional<MediaError> error;             // set when Failed or Cancelled

    bool succeeded() const { return status == ExportStatus::Completed; }
    // A sentence for the user: the error's description, or a generic one.
    std::string message() const;

    static RenderOutcome completed(std::string path);
    static RenderOutcome failed(MediaError error);
    static RenderOutcome cancelled();
};

// Handed to a RenderTask on the worker thread.
class RenderContext {
public:
    virtual ~RenderContext() = default;
    // Runs one export to completion on this thread, replacing recipe.outputPath only on
    // success. Its progress is reported as the span [from, to] of the whole render's.
    virtual RenderOutcome exportStep(const RenderRecipe& recipe, float from = 0.0f, float to = 1.0f) = 0;
    virtual bool isCancelled() const = 0;
    virtual void reportProgress(float fraction) = 0;
};

using RenderTask = std::function<RenderOutcome(RenderContext&)>;
using RenderCompletion = std::function<void(const RenderOutcome&)>;
using RenderProgress = std::function<void(float)>;

// A queued or running render. Holding it is optional: the runner keeps the job alive.
class RenderJob {
public:
    virtual ~RenderJob() = default;
    // Ends the job as Cancelled (a job that already ended is unchanged).
    virtual void cancel() = 0;
    virtual float progress() const = 0;
    virtual bool isFinished() const = 0;
    // Blocks until the job has ended and returns its outcome (for tools and tests; on the
    // main thread the completion still arrives later through the event loop).
    virtual RenderOutcome wait() = 0;
};

class RenderRunner {
public:
    // The app's runner.
    static RenderRunner& shared();

    RenderRunner();
    ~RenderRunner();  // cancels and joins
    RenderRunner(const RenderRunner&) = delete;
    RenderRunner& operator=(const RenderRunner&) = delete;

    std::shared_ptr<RenderJob> run(RenderRecipe recipe, RenderCompletion completion, RenderProgress progress = {});
    std::shared_ptr<RenderJob> run(RenderTask task, RenderCompletion completion, RenderProgress progress = {});

    // Cancels every running and waiting job and blocks until the worker is idle. Each
    // cancelled job's completion is still delivered (as Cancelled).
    void cancelAll();
    // Blocks until no job is running or waiting. False on timeout.
    bool waitUntilIdle(std::chrono::milliseconds timeout);

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace vf::media
