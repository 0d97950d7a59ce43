/*
 * Runs renders one after another on a single worker thread. RenderRunner::run wraps a task or
 * recipe in a Job and queues it; State::loop takes jobs in order and runs each to its end. A Job
 * faces both ways: callers use it to cancel, watch and wait, while the task uses it to export and
 * report progress. Its outcome is stored for wait() first and then passed to the completion, which
 * goes to the Qt main thread when there is an application. The queue and each job's results have
 * separate mutexes.
 */
#include "media/render_runner.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace vf::media {
namespace {

using Clock = std::chrono::steady_clock;
// Serves both as the polling period during an export and as the least gap between two progress
// callbacks.
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

bool isTerminal(ExportStatus s) {
    return s == ExportStatus::Completed || s == ExportStatus::Failed || s == ExportStatus::Cancelled;
}

// Runs `work` on the Qt main thread, or right here when there is no application to post to.
void deliver(std::function<void()> work) {
    // The call is queued even from the main thread, so callbacks need a running event loop there.
    // Without an application they run on the calling thread, usually the worker, before deliver
    // returns.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
    } else {
        work();
    }
}

// Meant for a session that has ended: any status other than completed or cancelled counts as a
// failure, with EncodeFailed standing in when the session gives no error.
RenderOutcome outcomeOf(const ExportSession& session) {
    switch (session.status()) {
    case ExportStatus::Completed: return RenderOutcome::completed(session.outputPath());
    case ExportStatus::Cancelled: return RenderOutcome::cancelled();
    default: {
        auto error = session.error();
        return RenderOutcome::failed(error ? *error : MediaError{MediaErrorCode::EncodeFailed, ""});
    }
    }
}

}  // namespace

// The error's own text wins over the status; a completed render without one gives an empty string.
std::string RenderOutcome::message() const {
    if (error && !error->localizedDescription.empty()) return error->localizedDescription;
    if (status == ExportStatus::Cancelled) return "The render was cancelled.";
    if (status == ExportStatus::Completed) return {};
    return "The movie could not be rendered.";
}

RenderOutcome RenderOutcome::completed(std::string path) {
    RenderOutcome o;
    o.status = ExportStatus::Completed;
    o.outputPath = std::move(path);
    return o;
}

RenderOutcome RenderOutcome::failed(MediaError error) {
    RenderOutcome o;
    o.status = ExportStatus::Failed;
    // An empty error gets a code, so a failed outcome always carries a real error, even from
    // failed({}).
    if (!error) error.code = MediaErrorCode::EncodeFailed;
    o.error = std::move(error);
    return o;
}

RenderOutcome RenderOutcome::cancelled() {
    RenderOutcome o;
    o.status = ExportStatus::Cancelled;
    o.error = MediaError{MediaErrorCode::Cancelled, "The render was cancelled."};
    return o;
}

// One render: its work, its callbacks, and what the worker and the callers share about it.
class Job final : public RenderJob, public RenderContext {
public:
    Job(RenderTask task, RenderCompletion completion, RenderProgress progress)
        : task_(std::move(task)), completion_(std::move(completion)), progressCallback_(std::move(progress)) {}

    // RenderJob
    void cancel() override {
        // The flag is set before current_ is read, while exportStep sets current_ before reading
        // the flag. Whichever runs first, at least one of them cancels the session.
        cancelled_ = true;
        std::shared_ptr<ExportSession> current;
        {
            std::lock_guard lock(mutex_);
            current = current_;
        }
        // Called outside the lock; the copied pointer keeps the session alive even if exportStep
        // lets go of it meanwhile.
        if (current) current->cancelExport();
    }
    float progress() const override { return progress_.load(); }
    bool isFinished() const override {
        std::lock_guard lock(mutex_);
        return finished_;
    }
    // Returns at once when the job has ended. A task must not wait on its own job, because
    // finished_ is set only after the task returns.
    RenderOutcome wait() override {
        std::unique_lock lock(mutex_);
        finishedCondition_.wait(lock, [this] { return finished_; });
        return outcome_;
    }

    // RenderContext
    bool isCancelled() const override { return cancelled_.load(); }
    void reportProgress(float fraction) override {
        fraction = std::clamp(fraction, 0.0f, 1.0f);
        // Progress only rises; equal or lower values are dropped. A rise within 100 ms of the last
        // callback still updates progress() but calls nothing, so the completion, not a fraction
        // of 1, marks the end. lastReport_ has no lock, so reports must come from one thread at a
        // time.
        if (fraction <= progress_.load()) return;
        progress_ = fraction;
        const auto now = Clock::now();
        if (!progressCallback_ || now - lastReport_ < kProgressInterval) return;
        lastReport_ = now;
        deliver([callback = progressCallback_, fraction] { callback(fraction); });
    }
    // Maps the session's own progress into the part from..to of the whole job: with 0.5 and 1, a
    // session at 0.4 reports 0.7. This lets one task chain several exports. It blocks until the
    // export ends, and a composition takes precedence over the asset.
    RenderOutcome exportStep(const RenderRecipe& recipe, float from, float to) override {
        if (isCancelled()) return RenderOutcome::cancelled();
        if (recipe.outputPath.empty()) {
            return RenderOutcome::failed({MediaErrorCode::InvalidArgument, "No output file was given for the render."});
        }
        std::shared_ptr<ExportSession> session = recipe.composition
                                                     ? ExportSession::create(recipe.composition, recipe.preset)
                                                     : ExportSession::create(recipe.asset, recipe.preset);
        if (!session) return RenderOutcome::failed({MediaErrorCode::InvalidArgument, "There is no movie to render."});
        session->setOutputURL(recipe.outputPath);
        session->setOutputFileType(recipe.fileType);
        if (recipe.timeRange) session->setTimeRange(*recipe.timeRange);
        session->setShouldOptimizeForNetworkUse(recipe.optimizeForNetworkUse);
        session->setCopiesUntouchedVideo(recipe.copiesUntouchedVideo);
        session->setCopiesUntouchedSound(recipe.copiesUntouchedSound);
        session->setVideoComposition(recipe.videoComposition);
        session->setReplacesExistingOutput(true);
        {
            std::lock_guard lock(mutex_);
            current_ = session;
        }
        // A cancel that raced with setting current_ must still reach the session.
        if (isCancelled()) session->cancelExport();

        std::mutex doneMutex;
        std::condition_variable doneCondition;
        bool done = false;
        // The callback refers to locals of this function, so the function must not return before
        // done is set. Notifying under the lock keeps the condition variable alive until the
        // notify is over.
        session->exportAsynchronously([&] {
            std::lock_guard lock(doneMutex);
            done = true;
            doneCondition.notify_all();
        });
        {
            std::unique_lock lock(doneMutex);
            while (!doneCondition.wait_for(lock, kProgressInterval, [&] { return done; })) {
                // Unlocked while reporting, so that a progress callback running right here does
                // not hold up the session's finishing callback.
                lock.unlock();
                reportProgress(from + (to - from) * session->progress());
                lock.lock();
            }
        }
        session->waitUntilFinished();
        {
            std::lock_guard lock(mutex_);
            current_.reset();
        }
        RenderOutcome outcome = outcomeOf(*session);
        // Success fills the step's whole share; a failed or cancelled step leaves progress where
        // it stopped.
        if (outcome.succeeded()) reportProgress(to);
        return outcome;
    }

    // Worker side.
    void run() {
        // A job cancelled while still queued ends here without its task being run.
        RenderOutcome outcome = isCancelled() ? RenderOutcome::cancelled() : task_(*this);
        // A task that ignored a cancel and went on still ended as the user asked.
        if (!isTerminal(outcome.status)) outcome = RenderOutcome::failed({});
        finish(std::move(outcome));
    }
    void finish(RenderOutcome outcome) {
        {
            std::lock_guard lock(mutex_);
            // Copied, not moved, because the completion below needs the outcome too. Waiters are
            // woken before the completion is delivered, so wait() may return before it has run.
            outcome_ = outcome;
            finished_ = true;
        }
        finishedCondition_.notify_all();
        if (completion_ && !discardCompletion_) {
            deliver([completion = std::move(completion_), outcome = std::move(outcome)] { completion(outcome); });
        }
        // Lets go of whatever the callbacks captured, even if a caller keeps the job handle for
        // long.
        completion_ = nullptr;
        progressCallback_ = nullptr;
    }
    // Takes effect only if set before finish() reads it.
    void discardCompletion() { discardCompletion_ = true; }

private:
    RenderTask task_;
    RenderCompletion completion_;
    RenderProgress progressCallback_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> discardCompletion_{false};
    std::atomic<float> progress_{0};
    Clock::time_point lastReport_{};

    // Guards current_, finished_ and outcome_; the flags and progress above are atomic instead.
    mutable std::mutex mutex_;
    std::condition_variable finishedCondition_;
    std::shared_ptr<ExportSession> current_;
    bool finished_ = false;
    RenderOutcome outcome_;
};

// The worker holds a shared reference to this state. The mutex guards the queue, running and
// stopping; the one condition wakes both the worker and callers waiting for idle, hence
// notify_all.
struct RenderRunner::State {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::shared_ptr<Job>> waiting;
    std::shared_ptr<Job> running;
    bool stopping = false;
    std::thread worker;

    void loop() {
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [this] { return stopping || !waiting.empty(); });
                // Jobs still queued at a stop are run first, so each gets an outcome and nobody
                // stays blocked in wait().
                if (waiting.empty()) return;  // stopping, nothing left
                job = std::move(waiting.front());
                waiting.pop_front();
                // Set under the same lock as the pop; otherwise waitUntilIdle could see an empty
                // queue and no running job in between.
                running = job;
            }
            job->run();
            {
                std::lock_guard lock(mutex);
                running.reset();
            }
            changed.notify_all();
        }
    }
};

RenderRunner& RenderRunner::shared() {
    static RenderRunner runner;
    return runner;
}

RenderRunner::RenderRunner() : state_(std::make_shared<State>()) {}

RenderRunner::~RenderRunner() {
    // Completions belong to screens that are gone by now: end the jobs without calling them.
    {
        std::lock_guard lock(state_->mutex);
        // Must come before cancelAll, since a cancelled job could otherwise finish and deliver its
        // completion first.
        for (auto& job : state_->waiting) job->discardCompletion();
        if (state_->running) state_->running->discardCompletion();
    }
    cancelAll();
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->changed.notify_all();
    // No thread exists if nothing was ever run.
    if (state_->worker.joinable()) state_->worker.join();
}

std::shared_ptr<RenderJob> RenderRunner::run(RenderRecipe recipe, RenderCompletion completion, RenderProgress progress) {
    return run([recipe = std::move(recipe)](RenderContext& context) { return context.exportStep(recipe); },
               std::move(completion), std::move(progress));
}

std::shared_ptr<RenderJob> RenderRunner::run(RenderTask task, RenderCompletion completion, RenderProgress progress) {
    auto job = std::make_shared<Job>(std::move(task), std::move(completion), std::move(progress));
    {
        std::lock_guard lock(state_->mutex);
        // The worker starts with the first job, under the lock so that two first callers cannot
        // start two.
        if (!state_->worker.joinable()) state_->worker = std::thread([state = state_] { state->loop(); });
        state_->waiting.push_back(job);
    }
    state_->changed.notify_all();
    return job;
}

// Cancels a snapshot of the jobs outside the queue lock, then blocks until idle or for an hour.
// Jobs added meanwhile are not cancelled but do prolong the wait. Called from a task, it would
// wait for that very task.
void RenderRunner::cancelAll() {
    std::vector<std::shared_ptr<Job>> jobs;
    {
        std::lock_guard lock(state_->mutex);
        jobs.assign(state_->waiting.begin(), state_->waiting.end());
        if (state_->running) jobs.push_back(state_->running);
    }
    for (auto& job : jobs) job->cancel();
    waitUntilIdle(std::chrono::hours(1));
}

// Returns false on timeout. Idle means nothing queued or running; completions may still be pending
// on the main thread.
bool RenderRunner::waitUntilIdle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, timeout, [this] { return state_->waiting.empty() && !state_->running; });
}

}  // namespace vf::media
