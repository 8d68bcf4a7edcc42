// A 0x85 controller's engine side as the driver runs it: the head bring-up fills, engine B or F
// initialised on it, and transfers handled as the frame path does (a 0xFE transfer becomes the
// baseline once, every other one a frame). Frames come from the scan-frame synthesiser.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "model84_rig.h"
#include "rig_engine_state.h"
#include "scan/scan_frame.h"
#include "scan/scan_geometry.h"
#include "yolusb/engines/engine_state.h"

namespace enginetest {

enum class Engine85 { B, F };

struct Rig85Options {
    int lightsX = 40;
    int lightsY = 30;
    int group = 8;
    std::uint8_t layout = 2;  // physical origin
    double marginXMm = 30.0;  // engine B's copies of the invalid intervals
    double marginYMm = 26.0;
    std::uint8_t smoothWindow = 1;
};

class Model85Rig {
  public:
    Model85Rig(Engine85 engine, const Rig85Options& options = {});

    bool Ready() const { return ready_; }
    // A whole transfer with its type byte; false when the frame path would refuse it.
    bool Feed(std::span<const std::uint8_t> transfer);
    // The scene's frame at `timeMs`, typed as a baseline until one was taken, then as scan data.
    bool FeedScene(const sim::scan::Scene& scene, std::uint32_t timeMs,
                   const sim::scan::FrameOptions& options = {},
                   sim::scan::DeadBeams deadBeams = {});
    // A frame built by hand, after the type byte.
    bool FeedFrame(std::span<const std::uint8_t> frame);

    std::vector<Contact> Contacts() const;
    double MarginX() const;
    double MarginY() const;
    double ExpectedX(double xMm) const;
    double ExpectedY(double yMm) const;
    double PitchUnitsX() const;
    double PitchUnitsY() const;
    std::size_t FrameBytes() const { return frameBytes_; }

    const sim::scan::ScanGeometry& Geometry() const { return geometry_; }
    yolusb::engines::EngineState& State() { return *state_; }
    bool HasBaseline() const { return baselineTaken_; }

  private:
    Engine85 engine_;
    RigEngineState state_;
    std::array<std::uint8_t, yolusb::engines::kFrameBufferBytes> frame_{};
    std::array<std::uint8_t, yolusb::engines::kFrameBufferBytes> baseline_{};
    std::array<std::uint8_t, yolusb::engines::kFrameBufferBytes + 1> transfer_{};
    sim::scan::ScanGeometry geometry_;
    std::size_t frameBytes_ = 0;
    bool ready_ = false;
    bool baselineTaken_ = false;
};

// Bytes of a hand-built 0x85 frame: every beam present, with helpers to block beams.
class Frame85 {
  public:
    Frame85(int lightsX, int lightsY, int group);
    // Blocks the straight beams of lights [first, last] of side 0 (horizontal) or 1.
    Frame85& BlockStraight(int side, int first, int last);
    // Blocks diagonal beams [first, last] of section 1..4.
    Frame85& BlockDiagonal(int section, int first, int last);
    std::vector<std::uint8_t>& Bytes() { return bytes_; }

  private:
    sim::scan::ScanGeometry geometry_;
    std::vector<std::uint8_t> bytes_;
};

}  // namespace enginetest
