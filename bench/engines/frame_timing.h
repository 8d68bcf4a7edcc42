// The one timing harness of the touch engines: per-frame time (p50, p99, max; work_p99, the p99 of
// each frame's fastest repeat) and bytes of state per device, for every engine and layout, over the
// same seeded scenes. An engine takes part by registering a device factory per layout and light
// count (see engine_a_cases.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "scan/scan_geometry.h"
#include "scan/scene.h"

namespace benchtiming {

// One device of an engine, set up the way bring-up does it, fed the way the driver feeds it.
class TimedDevice {
  public:
    virtual ~TimedDevice() = default;
    // The optical geometry the synthesiser draws the scenes' frames for.
    virtual const sim::scan::ScanGeometry& Geometry() const = 0;
    // Bytes of one frame as the device sends it; random-bit frames are this long.
    virtual std::size_t FrameBytes() const = 0;
    virtual void Feed(std::span<const std::uint8_t> frame) = 0;
    // The frame the device sends for the scene at `timeMs`; a 0x84 scan frame of Geometry()
    // unless the engine's controller sends another kind.
    virtual std::vector<std::uint8_t> FrameOf(const sim::scan::Scene& scene,
                                              std::uint32_t timeMs) const;
    // Engine state kept per device, frame buffers included.
    virtual std::size_t StateBytes() const = 0;
};

using DeviceFactory = std::function<std::unique_ptr<TimedDevice>()>;

// Registers one benchmark per scene (idle, 1, 2, 5 and 10 touches, palm, random 10-touch
// scenes, random bits) as "<caseName>/<scene>". Returns true, for use in a static initialiser.
bool RegisterFrameTimingCases(const std::string& caseName, DeviceFactory factory);

}  // namespace benchtiming
