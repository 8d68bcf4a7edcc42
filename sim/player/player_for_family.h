// The scene player of a controller family for a touch script.
#pragma once

#include <memory>

#include "controller/controller_family.h"
#include "player/scene_player.h"
#include "player/touch_script.h"

namespace sim::player {

// Point frames for 0x80, legacy packets for product id 1, scan frames up to `endMs` for both
// 0x84 layouts, 0x85 and 0x86 (layout 1); null for a family whose frames are not synthesised. Every
// player made here ends at `endMs` with its fingers lifted (see end_of_play.h): a family's player
// need not see to it.
std::unique_ptr<ScenePlayer> MakeScriptPlayer(ControllerFamily family, TouchScript script,
                                              std::uint32_t endMs);
// The family's player alone, whose play ends as the family's player ends it (fingers still down
// at `endMs` stay down); scan frames show discs of `radiusMm`.
std::unique_ptr<ScenePlayer> MakeFamilyPlayer(ControllerFamily family, TouchScript script,
                                              std::uint32_t endMs, double radiusMm);

}  // namespace sim::player
