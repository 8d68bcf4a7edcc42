// Every scripted run ends: at the end of play a finger still down is lifted where it is, a
// finger that would come down later never does, and the player sends nothing past the end but
// the frame that reports those lifts. Every scene player is made through here, whatever its
// family, so none streams on after its scenario is over.
#pragma once

#include <cstdint>
#include <memory>

#include "player/scene_player.h"
#include "player/touch_script.h"

namespace sim::player {

// How long past the end a frame may still come to report the lifts: the controller sends them
// with its next frame, and no family's frame period is longer.
inline constexpr std::uint32_t kLiftFrameGraceMs = 100;

// The script cut at `endMs`: steps at or after it are dropped, and a finger down at `endMs`
// lifts there. A finger that went down at or after the end is gone.
TouchScript EndScriptAt(TouchScript script, std::uint32_t endMs);

// Wraps a player so that it ends: transfers due up to `endMs` pass; the first one due after it
// passes when it is within `graceMs` of the end (the lift frame), and nothing after that.
std::unique_ptr<ScenePlayer> EndPlayAt(std::unique_ptr<ScenePlayer> player, std::uint32_t endMs,
                                       std::uint32_t graceMs);

}  // namespace sim::player
