/*
 * Decides whether an output may be written, records interrupts, and waits for work while drawing
 * its progress. The signal handler only stores the signal's number; the two waiting functions look
 * at it about every 100 ms and ask for the cancelling from ordinary code. runRender waits in a Qt
 * event loop, so an application object must exist first, while waitShowingProgress blocks on a
 * Finished that another thread may set. After a cancel both still wait for the work to end.
 */
#include "cli/run_control.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "media/render_runner.h"

namespace vf::cli {
namespace {

// Nothing sets this back to 0, so an interrupt seen by one step is still seen by the later ones.
volatile std::sig_atomic_t gSignal = 0;
bool gOverwriteAllowed = false;

extern "C" void recordSignal(int signal) { gSignal = signal; }

}  // namespace

void setOverwriteAllowed(bool allowed) { gOverwriteAllowed = allowed; }

bool overwriteAllowed() { return gOverwriteAllowed; }

bool mayWriteOutput(const char* command, const std::string& path) {
    if (gOverwriteAllowed) return true;
    // With the error_code form a failed lookup does not throw. A path whose state cannot be read
    // does not count as not_found, so it is refused.
    std::error_code ec;
    // symlink_status: a link at OUT is something there too, even when it points nowhere.
    if (std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::not_found) return true;
    std::fprintf(stderr, "videofilters-cli %s: %s already exists; add --overwrite to replace it\n", command,
                 path.c_str());
    return false;
}

void catchInterrupts() {
    struct sigaction action {};
    action.sa_handler = recordSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

int interruptSignal() { return gSignal; }

int interruptedExitCode() { return kInterruptedExitCode; }

int finishRun(const char* command, bool succeeded, const std::string& failure) {
    // Success is tested first: a signal that arrives after the work has finished still gives 0,
    // not 130.
    if (succeeded) return 0;
    if (interruptSignal()) {
        std::fprintf(stderr, "videofilters-cli %s: interrupted; nothing was written\n", command);
        return interruptedExitCode();
    }
    std::fprintf(stderr, "videofilters-cli %s: %s\n", command, failure.empty() ? "failed" : failure.c_str());
    return 1;
}

int runRender(const char* command, const RenderStart& start) {
    catchInterrupts();
    // An interrupt recorded before this point ends the command without starting a render.
    if (interruptSignal()) return finishRun(command, false, {});
    QEventLoop loop;
    std::optional<std::pair<bool, std::string>> ended;
    ProgressLine line;
    const std::shared_ptr<media::RenderJob> job = start([&](bool succeeded, const std::string& failure) {
        if (ended) return;  // the first outcome counts
        ended.emplace(succeeded, failure);
        loop.quit();
    });
    QTimer poll;
    bool cancelled = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!cancelled && interruptSignal()) {
            cancelled = true;
            // Returns once every render has stopped and removed its partial file; their
            // completions (Cancelled) then end the loop.
            media::RenderRunner::shared().cancelAll();
        }
        if (!cancelled && job) line.show(job->progress());
    });
    poll.start(100);
    // The start function may report its outcome before it returns. Its quit() would then come
    // before exec() and be lost, and the loop would wait forever.
    if (!ended) loop.exec();
    poll.stop();
    // Covers a loop that was stopped by something other than the completion callback.
    if (!ended) ended.emplace(false, "the render did not complete");
    if (ended->first) line.show(1.0f);
    line.end();
    return finishRun(command, ended->first, ended->second);
}

ProgressLine::ProgressLine() : enabled_(::isatty(STDERR_FILENO) == 1) {}

ProgressLine::~ProgressLine() { end(); }

void ProgressLine::show(float fraction) {
    if (!enabled_) return;
    // Rounds to the nearest percent: 0.504 gives 50, which fills 50 * 40 / 100 = 20 of the 40
    // places.
    const int percent = int(std::clamp(fraction, 0.0f, 1.0f) * 100 + 0.5f);
    if (drawn_ && percent == lastPercent_) return;
    constexpr int kWidth = 40;
    const int filled = percent * kWidth / 100;
    std::fprintf(stderr, "\r[%.*s%*s] %3d%%", filled, "########################################", kWidth - filled, "",
                 percent);
    std::fflush(stderr);
    drawn_ = true;
    lastPercent_ = percent;
}

void ProgressLine::end() {
    if (!drawn_) return;
    std::fprintf(stderr, "\n");
    drawn_ = false;
}

void Finished::set() {
    {
        // Changing the flag under the lock keeps a waiter from missing the wake-up between its
        // check and its sleep.
        std::lock_guard lock(mutex_);
        set_ = true;
    }
    changed_.notify_all();
}

bool Finished::waitFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return set_; });
}

void waitShowingProgress(Finished& finished, const std::function<float()>& progress, const std::function<void()>& cancel) {
    ProgressLine line;
    bool cancelled = false;
    while (!finished.waitFor(std::chrono::milliseconds(100))) {
        if (!cancelled && interruptSignal()) {
            cancelled = true;
            cancel();
        }
        line.show(progress());
    }
    // The loop ends without drawing the last state, so it is drawn here, except after an
    // interrupt.
    if (!cancelled && !interruptSignal()) line.show(progress());
}

}  // namespace vf::cli
