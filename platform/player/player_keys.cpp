/*
 * Binds the playback keys to a screen through addKeyCommand, once for a PlayerViewController and
 * once for a bare Player. The first form hands each key to a controller method, which keeps its
 * controls and playback window in step. The second works on the player itself, and its moves go
 * through stepPlayer, which limits the target to the movie. Both ask the `player` callback again
 * at each press and hold no player themselves, so a replaced player is picked up without binding
 * again.
 */
#include "platform/player/player_keys.h"

#include "platform/key_commands.h"
#include "platform/player/player_view_controller.h"

#include "media/asset.h"
#include "media/playback/player.h"
#include "media/playback/player_item.h"

#include <QKeySequence>

#include <algorithm>

namespace vf::platform {

void addPlayerKeys(ViewController* screen, std::function<PlayerViewController*()> player, std::function<bool()> enabled) {
    // `player` itself is tested first because calling an empty std::function throws. An empty
    // `enabled` counts as yes.
    auto on = [player, enabled] { return player && player() && (!enabled || enabled()); };
    auto key = [&](QKeyCombination keys, const char* what, std::function<void(PlayerViewController*)> step) {
        // The command's lambda copies `player` and `step`, since it runs after this function's
        // locals are gone.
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

namespace {

double frameSeconds(const playback::Player& p) {
    // The first video track with a positive rate decides, so 25 pictures a second gives 0.04 s.
    // Without an item, an asset or such a track the step is 1/30 s.
    if (p.currentItem() && p.currentItem()->asset())
        for (const media::AssetTrack& track : p.currentItem()->asset()->tracksWithMediaType(media::MediaType::Video))
            if (track.nominalFrameRate() > 0) return 1.0 / track.nominalFrameRate();
    return 1.0 / 30;
}

void stepPlayer(playback::Player& p, double seconds) {
    if (!p.currentItem()) return;
    const double end = p.currentItem()->duration().seconds();
    // The inner max keeps the upper bound from falling below 0, as std::clamp requires. One second
    // back from 0.4 s gives -0.6, which becomes 0.
    const double to = std::clamp(p.currentTime().seconds() + seconds, 0.0, std::max(0.0, end));
    // Zero tolerances ask for this very time, which a step of one picture depends on. At 600 units
    // a second, 1/30 s is exactly 20 units.
    p.seekToTime(media::Time::makeWithSeconds(to, 600), media::Time::zero(), media::Time::zero());
}

}  // namespace

void addPlayerKeys(ViewController* screen, std::function<std::shared_ptr<playback::Player>()> player,
                   std::function<bool()> enabled) {
    auto on = [player, enabled] { return player && player() && (!enabled || enabled()); };
    auto key = [&](QKeyCombination keys, const char* what, std::function<void(playback::Player&)> step) {
        addKeyCommand(screen, QKeySequence(keys), QString::fromUtf8(what), [player, step] {
            if (auto p = player()) step(*p);
        }, on);
    };
    key(QKeyCombination(Qt::Key_Space), "Play or pause", [](playback::Player& p) {
        // Any status but Paused counts as playing, so a press also stops a player that has not got
        // going yet.
        if (p.timeControlStatus() != playback::TimeControlStatus::Paused) return p.pause();
        if (p.currentItem() && p.currentTime() >= p.currentItem()->duration()) p.seekToTime(media::Time::zero());
        p.play();
    });
    key(QKeyCombination(Qt::Key_Left), "One second back", [](playback::Player& p) { stepPlayer(p, -1); });
    key(QKeyCombination(Qt::Key_Right), "One second on", [](playback::Player& p) { stepPlayer(p, 1); });
    key(Qt::SHIFT | Qt::Key_Left, "One frame back", [](playback::Player& p) { stepPlayer(p, -frameSeconds(p)); });
    key(Qt::SHIFT | Qt::Key_Right, "One frame on", [](playback::Player& p) { stepPlayer(p, frameSeconds(p)); });
    // A step far longer than a movie is cut to 0 here, and to the duration for End.
    key(QKeyCombination(Qt::Key_Home), "Go to the start", [](playback::Player& p) { stepPlayer(p, -1e9); });
    key(QKeyCombination(Qt::Key_End), "Go to the end", [](playback::Player& p) { stepPlayer(p, 1e9); });
}

}  // namespace vf::platform
