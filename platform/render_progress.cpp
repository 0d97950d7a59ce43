#include "platform/render_progress.h"

#include "media/render_runner.h"
#include "platform/progress_indicator.h"

#include <QTimer>

#include <algorithm>

namespace vf::platform {
namespace {
// The runner measures at most every 100 ms; the indicator looks at the job as often.
constexpr int kPollMs = 100;

std::chrono::milliseconds& cancelDelay() {
    static std::chrono::milliseconds delay = kRenderCancelDelay;
    return delay;
}
}  // namespace

void setRenderCancelDelay(std::chrono::milliseconds delay) { cancelDelay() = delay; }

void bindRenderJob(ProgressIndicator* hud, const std::shared_ptr<media::RenderJob>& job,
                   std::function<void()> cancelled) {
    if (!hud || !job) return;
    // The job is held weakly: a finished render is not kept alive by its indicator.
    std::weak_ptr<media::RenderJob> weak = job;
    hud->setProgress(job->progress());
    auto* poll = new QTimer(hud);  // goes with the indicator
    poll->setInterval(kPollMs);
    QObject::connect(poll, &QTimer::timeout, hud, [hud, poll, weak] {
        std::shared_ptr<media::RenderJob> running = weak.lock();
        if (!running) {
            poll->stop();
            return;
        }
        // Progress only grows: a later step of a render never draws the ring back.
        hud->setProgress(std::max<double>(hud->progress(), running->progress()));
        if (running->isFinished()) poll->stop();
    });
    poll->start();
    hud->setCancelHandler(
        [weak, cancelled = std::move(cancelled)] {
            if (cancelled) cancelled();
            if (auto running = weak.lock()) running->cancel();
        },
        int(cancelDelay().count()));
}

}  // namespace vf::platform
