#include "platform/player/player_keys.h"

#include "platform/key_commands.h"
#include "platform/player/player_view_controller.h"

#include <QKeySequence>

namespace vf::platform {

void addPlayerKeys(ViewController* screen, std::function<PlayerViewController*()> player, std::function<bool()> enabled) {
    auto on = [player, enabled] { return player && player() && (!enabled || enabled()); };
    auto key = [&](QKeyCombination keys, const char* what, std::function<void(PlayerViewController*)> step) {
        addKeyCommand(screen, QKeySequence(keys), QString::fromUtf8(what), [player, step] {
            if (PlayerViewController* p = player()) step(p);
        }, on);
    };
    key(QKeyCombination(Qt::Key_Space), "Play or pause", [](PlayerViewController* p) { p->playPause(); });
    key(QKeyCombination(Qt::Key_Left), "One second back", [](PlayerViewController* p) { p->stepSeconds(-1); });
    key(QKeyCombination(Qt::Key_Right), "One second on", [](PlayerViewController* p) { p->stepSeconds(1); });
    key(Qt::SHIFT | Qt::Key_Left, "One frame back", [](PlayerViewController* p) { p->stepFrames(-1); });
    key(Qt::SHIFT | Qt::Key_Right, "One frame on", [](PlayerViewController* p) { p->stepFrames(1); });
    key(QKeyCombination(Qt::Key_Home), "Go to the start", [](PlayerViewController* p) { p->goToStart(); });
    key(QKeyCombination(Qt::Key_End), "Go to the end", [](PlayerViewController* p) { p->goToEnd(); });
}

}  // namespace vf::platform
