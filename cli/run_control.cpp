#include "cli/run_control.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>

namespace vf::cli {
namespace {

volatile std::sig_atomic_t gSignal = 0;

extern "C" void recordSignal(int signal) { gSignal = signal; }

}  // namespace

void catchInterrupts() {
    struct sigaction action {};
    action.sa_handler = recordSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

int interruptSignal() { return gSignal; }

int interruptedExitCode() { return 128 + (gSignal ? int(gSignal) : SIGINT); }

ProgressLine::ProgressLine() : enabled_(::isatty(STDERR_FILENO) == 1) {}

ProgressLine::~ProgressLine() { end(); }

void ProgressLine::show(float fraction) {
    if (!enabled_) return;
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
    if (!cancelled && !interruptSignal()) line.show(progress());
}

}  // namespace vf::cli
