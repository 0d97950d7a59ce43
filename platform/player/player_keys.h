#pragma once
// The player keys of a screen that shows a player: Space plays and pauses, Left and Right
// step a second (with Shift a picture), Home and End go to the start and the end.
#include <functional>
#include <memory>

namespace vf::playback {
class Player;
}

namespace vf::platform {

class PlayerViewController;
class ViewController;

// `player` gives the player shown now (a screen may replace it); nullptr: the keys do nothing.
// `enabled` (when given) says whether the keys are the player's now (e.g. not while a panel
// uses the arrows).
void addPlayerKeys(ViewController* screen, std::function<PlayerViewController*()> player,
                   std::function<bool()> enabled = {});
// The same keys for a screen that shows a player without the standard controls.
void addPlayerKeys(ViewController* screen, std::function<std::shared_ptr<playback::Player>()> player,
                   std::function<bool()> enabled = {});

}  // namespace vf::platform
