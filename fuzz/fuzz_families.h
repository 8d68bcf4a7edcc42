// What the driver targets and their seed writer agree on: the families fuzzed, in the order the
// input's first byte picks them, and the panel cut that keeps a fuzzed frame cheap.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "controller/usb_controller.h"

namespace fuzz {

inline constexpr sim::ControllerFamily kReadFamilies[] = {
    sim::ControllerFamily::Legacy,  sim::ControllerFamily::PointFrame,
    sim::ControllerFamily::Model84, sim::ControllerFamily::Model84L,
    sim::ControllerFamily::Model85, sim::ControllerFamily::Model85Alt,
    sim::ControllerFamily::Model86, sim::ControllerFamily::Model87,
};
inline constexpr std::size_t kReadFamilyCount = std::size(kReadFamilies);

// Lights per side at most: grid passes run per light pair, and a full panel makes a frame take
// a quarter of a second under coverage instrumentation.
inline constexpr std::int16_t kMaxLights = 40;

// Bring-up of these product ids takes its replies from the input (0x81 has no simulated
// controller: its seeds come from the fuzzer alone).
inline constexpr std::uint16_t kReplyProducts[] = {0x0001, 0x0080, 0x0081, 0x0084,
                                                   0x0085, 0x0086, 0x0087};
inline constexpr std::size_t kReplyProductCount = std::size(kReplyProducts);

inline void CutPanel(sim::UsbController& controller) {
    auto screen = controller.ScreenProperty();
    screen.HorizontalLight = std::min(screen.HorizontalLight, kMaxLights);
    screen.VerticalLight = std::min(screen.VerticalLight, kMaxLights);
    controller.SetBlock(sim::BlockId::ScreenProperty, screen);
}

}  // namespace fuzz
