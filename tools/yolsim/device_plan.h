// What each device of a scenario will do, worked out before the machine boots so that a bad
// script or replay file is refused up front: its controller family and its scene player.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "controller/controller_family.h"
#include "player/scene_player.h"
#include "player/touch_script.h"
#include "scan/transfer_recording.h"
#include "scenario.h"

namespace yolsim {

// Slots of the serial bus: one COM port each.
inline constexpr std::size_t kSerialSlots = 5;

struct DevicePlan {
    const Device* device = nullptr;
    sim::ControllerFamily family = sim::ControllerFamily::PointFrame;
    bool replay = false;
    sim::player::TouchScript script;   // when not a replay
    std::filesystem::path replayPath;  // when a replay: read again as it plays
    std::uint32_t lastEventMs = 0;     // last step or recorded transfer
    std::uint64_t transfers = 0;       // a replay's recorded transfers
};

// The family a device names, or the one its product id implies (a point-frame controller for a
// product id of no family: the driver then brings it up as one it does not process).
sim::ControllerFamily FamilyOf(const Device& device);

// Checks replay files (relative paths from `baseDir`) to their last line without keeping them
// and builds the touch scripts; throws std::invalid_argument naming the device on a bad or
// missing file, a folder, a bad script, a script for a family whose frames are not synthesised,
// more serial devices than the serial bus has slots, two on one COM port, or both controllers.
std::vector<DevicePlan> PlanDevices(const Scenario& scenario, const std::filesystem::path& baseDir);

// The device's scene player, which ends at `endMs`: a script's fingers lift there, a replay's
// transfers after it are not sent. Null when the controller sends nothing.
std::unique_ptr<sim::player::ScenePlayer> MakePlayer(const DevicePlan& plan, std::uint32_t endMs);

}  // namespace yolsim
