#include "player/player_for_family.h"

#include "player/end_of_play.h"
#include "player/legacy_packet_player.h"
#include "player/point_frame_player.h"
#include "player/scan86_player.h"
#include "player/scan87_player.h"
#include "player/scan_frame_player.h"

namespace sim::player {
namespace {

// The family's own player; MakeScriptPlayer ends whatever this makes.
std::unique_ptr<ScenePlayer> PlayerOfFamily(ControllerFamily family, TouchScript script,
                                            std::uint32_t endMs,
                                            double radiusMm = kFingerRadiusMm) {
    switch (family) {
        case ControllerFamily::Legacy:
            return std::make_unique<LegacyPacketPlayer>(std::move(script));
        case ControllerFamily::PointFrame:
            return std::make_unique<PointFramePlayer>(std::move(script));
        case ControllerFamily::Model84:
        case ControllerFamily::Model84L:
        case ControllerFamily::Model85:
        case ControllerFamily::Model85Alt:
            return std::make_unique<ScanFramePlayer>(std::move(script), endMs, kScanFramePeriodMs,
                                                     radiusMm);
        case ControllerFamily::Model86:
            return std::make_unique<Scan86Player>(std::move(script), endMs, std::vector<int>{1},
                                                  scan::Frame86Options{}, kScanFramePeriodMs,
                                                  radiusMm);
        case ControllerFamily::Model87:
            return std::make_unique<Scan87Player>(std::move(script), endMs, scan::Frame87Options{},
                                                  kScanFramePeriodMs, radiusMm);
        default:
            return nullptr;
    }
}

}  // namespace

std::unique_ptr<ScenePlayer> MakeFamilyPlayer(ControllerFamily family, TouchScript script,
                                              std::uint32_t endMs, double radiusMm) {
    return PlayerOfFamily(family, std::move(script), endMs, radiusMm);
}

std::unique_ptr<ScenePlayer> MakeScriptPlayer(ControllerFamily family, TouchScript script,
                                              std::uint32_t endMs) {
    return EndPlayAt(PlayerOfFamily(family, EndScriptAt(std::move(script), endMs), endMs), endMs,
                     kLiftFrameGraceMs);
}

}  // namespace sim::player
