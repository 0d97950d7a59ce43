#pragma once
// What long-running subcommands share: stopping cleanly on Ctrl-C, and a progress line.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace vf::cli {

// From here on, Ctrl-C (SIGINT) and SIGTERM only record the signal: a running command sees
// it through interruptSignal(), cancels its work, removes what it half wrote and exits with
// interruptedExitCode() (130 for Ctrl-C, as shells expect).
void catchInterrupts();
// The signal that arrived, or 0.
int interruptSignal();
int interruptedExitCode();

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
