// A touch script: fingers that go down, move and lift at given times and positions in
// millimetres, checked and turned into strokes a scene player can ask "where is it at t?".
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace sim::player {

enum class FingerAction : std::uint8_t { Down, Move, Up };

// One step of a finger's script. The position of an Up is ignored: a finger lifts where it is.
struct FingerStep {
    std::uint32_t finger = 0;
    std::uint32_t tMs = 0;
    double xMm = 0;
    double yMm = 0;
    FingerAction action = FingerAction::Down;
};

struct Waypoint {
    std::uint32_t tMs;
    double xMm;
    double yMm;
};

struct PositionMm {
    double x;
    double y;
};

inline constexpr std::uint32_t kNeverUp = std::numeric_limits<std::uint32_t>::max();

// The first frame tick at or after tMs, for players that send on a fixed period (never past
// kNeverUp).
inline std::uint32_t RoundUpToTick(std::uint32_t tMs, std::uint32_t periodMs) {
    const std::uint64_t ticks = (static_cast<std::uint64_t>(tMs) + periodMs - 1) / periodMs;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(ticks * periodMs, kNeverUp));
}

// One touch of one finger, from its Down to its Up. Between two waypoints the finger moves in a
// straight line at constant speed; after the last one it stays put.
struct Stroke {
    std::uint32_t finger = 0;
    std::vector<Waypoint> path;  // never empty; path[0] is the Down
    std::uint32_t upMs = kNeverUp;

    std::uint32_t DownMs() const { return path.front().tMs; }
    // Down at t: from its Down (inclusive) to its Up (exclusive).
    bool IsDownAt(std::uint32_t tMs) const { return tMs >= DownMs() && tMs < upMs; }
    PositionMm PositionAt(std::uint32_t tMs) const;
};

struct TouchScript {
    std::vector<Stroke> strokes;  // by Down time, then finger

    // Time of the last step (0 for an empty script).
    std::uint32_t LastStepMs() const;
};

struct ScriptBuild {
    bool ok = false;
    TouchScript script;
    std::string error;  // what is wrong, naming the finger and the time, when not ok
};

// Orders the steps by time (steps at the same time keep their order) and checks each finger's
// sequence: Down, any number of Moves, Up, and again. A Move or Up of a finger that is not down,
// or a Down of one that is, refuses the whole script. A finger still down at the end stays down.
ScriptBuild BuildTouchScript(std::span<const FingerStep> steps);

}  // namespace sim::player
