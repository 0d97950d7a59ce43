#include "platform/picker/photo_access_prompt.h"

#include "platform/alert_controller.h"
#include "platform/bundle.h"
#include "platform/dispatch.h"
#include "platform/window.h"

#include <memory>

namespace vf::platform {

photos::AuthorizationPrompt makeAlertAuthorizationPrompt(std::function<ViewController*()> presenter) {
    if (!presenter) {
        presenter = [] {
            Window* window = Window::keyWindow();
            return window ? window->topViewController() : nullptr;
        };
    }
    return [presenter](std::function<void(bool)> answer) {
        // The library may ask from any thread; alerts live on the main thread.
        dispatchAsyncMain([presenter, answer = std::move(answer)] {
            ViewController* over = presenter();
            if (!over) return;  // unanswered: `answer` is dropped with this block
            const QString app = Bundle::main().displayName();
            auto* alert = AlertController::alertControllerWithTitle(
                QStringLiteral("\u201C%1\u201D Would Like to Access Your Photos").arg(app),
                localizedString(QStringLiteral("Your edited videos are saved to your photo library.")));
            // One answer, whichever button is tapped; the alert going away untapped drops it.
            auto reply = std::make_shared<std::function<void(bool)>>(answer);
            alert->addAction({localizedString(QStringLiteral("Don't Allow")), AlertActionStyle::Cancel,
                              [reply](const AlertAction&) { (*reply)(false); }});
            alert->addAction({localizedString(QStringLiteral("Allow")), AlertActionStyle::Default,
                              [reply](const AlertAction&) { (*reply)(true); }});
            over->presentViewController(alert, true);
            if (alert->presentingViewController() != over) delete alert;  // busy: unanswered
        });
    };
}

}  // namespace vf::platform
