#pragma once
// What every command that writes a file shares: one rule for an output that already exists,
// stopping cleanly on Ctrl-C or SIGTERM, and a progress line.
//
// The rules, the same for every such command:
// - An OUT that already exists is refused (exit 1, a message saying to add --overwrite) unless
//   --overwrite was given; with it, OUT is replaced only when the command succeeded (the new
//   file is written beside it and renamed over it), so a failed or interrupted run leaves the
//   old file as it was.
// - Ctrl-C (SIGINT) or SIGTERM cancels the work, removes what it had half written (nothing is
//   left in OUT's folder) and exits with 130.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vf::media {
class RenderJob;
}

namespace vf::cli {

// The exit code of a command whose OUT already exists and may not be replaced.
constexpr int kOutputExistsExitCode = 1;
// The exit code of a command stopped by Ctrl-C or SIGTERM (as shells report Ctrl-C).
constexpr int kInterruptedExitCode = 130;

// --- An existing output ------------------------------------------------------------------------

// Set once, from the command line, before the command runs.
void setOverwriteAllowed(bool allowed);
bool overwriteAllowed();
// True when the command may write `path`: nothing is there, or --overwrite was given.
// Otherwise false after saying so on standard error ("videofilters-cli COMMAND: ...").
bool mayWriteOutput(const char* command, const std::string& path);

// --- Interrupts --------------------------------------------------------------------------------

// From here on, Ctrl-C (SIGINT) and SIGTERM only record the signal: a running command sees
// it through interruptSignal(), cancels its work, removes what it half wrote and exits with
// interruptedExitCode().
void catchInterrupts();
// The signal that arrived, or 0.
int interruptSignal();
int interruptedExitCode();

// --- Running the work --------------------------------------------------------------------------

// The exit code of a finished command: 0 when it succeeded; else the interrupted exit code
// after an interrupt, or 1 after `failure` on standard error.
int finishRun(const char* command, bool succeeded, const std::string& failure);

// Runs one render of the app's render runner, the way every render command does: `start(done)`
// starts it and returns its job (null when there is none to follow); the render's completion
// calls `done(succeeded, failure message)` on the main thread. Meanwhile the Qt event loop runs,
// a terminal shows the job's progress, and an interrupt cancels every render of the runner
// (which returns once their partial files are gone). The exit code, as finishRun() gives it.
using RenderDone = std::function<void(bool succeeded, const std::string& failure)>;
using RenderStart = std::function<std::shared_ptr<media::RenderJob>(RenderDone done)>;
int runRender(const char* command, const RenderStart& start);

// "[#####     ]  50%" redrawn in place on standard error, only when that is a terminal (a
// pipe or a log file gets no progress noise).
class ProgressLine {
public:
    ProgressLine();
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    void show(float fraction);
    // Ends the line (once), so later messages start on a line of their own.
    void end();

private:
    bool enabled_ = false;
    bool drawn_ = false;
    int lastPercent_ = -1;
};

// Set once by the work's completion (any thread); waited for by the command.
class Finished {
public:
    void set();
    // True once set; waits at most `timeout` for it.
    bool waitFor(std::chrono::milliseconds timeout);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool set_ = false;
};

// Waits for `finished`, showing `progress()` on a progress line every 100 ms, and calls
// `cancel()` once when an interrupt arrives (and still waits for the work to end).
void waitShowingProgress(Finished& finished, const std::function<float()>& progress, const std::function<void()>& cancel);

}  // namespace vf::cli
