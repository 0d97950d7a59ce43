#pragma once
// Binds a running render to the progress indicator that covers the screen while it runs: the
// indicator shows the fraction done (as the render runner measures it), and once the render has
// run for more than a moment it offers Cancel, which cancels the job. The render's completion
// then arrives as Cancelled, and the screen keeps its current movie (the runner never replaced
// the output).
//
//   auto* hud = ProgressIndicator::showAddedTo(view(), true);
//   hud->setLabelText(localizedString("Please Wait"));
//   job = RenderRunner::shared().run(recipe, completion);
//   bindRenderJob(hud, job, [this] { cancelledByUser_ = true; });
#include <chrono>
#include <functional>
#include <memory>

namespace vf::media {
class RenderJob;
}

namespace vf::platform {

class ProgressIndicator;

// How long a render runs before its indicator offers Cancel.
inline constexpr std::chrono::milliseconds kRenderCancelDelay{1000};
// Changes that wait for the indicators bound from now on (tests; kRenderCancelDelay restores it).
void setRenderCancelDelay(std::chrono::milliseconds delay);

// Shows `job`'s progress on `hud` until the job ends or the indicator goes; offers Cancel after
// the cancel delay (kRenderCancelDelay). `cancelled` runs on the main thread when the user cancels, before the
// job's completion arrives. Nothing happens for a null indicator or job.
void bindRenderJob(ProgressIndicator* hud, const std::shared_ptr<media::RenderJob>& job,
                   std::function<void()> cancelled = {});

}  // namespace vf::platform
