// What bring-up decided for the device's controller family, which the frame path follows.
#pragma once

#include <cstdint>

namespace yolusb::bringup {

struct FamilyState {
    std::uint16_t expectedFrameLength;  // bytes per scan frame; 0 for point controllers
    double win8Margin;                  // edge stretch, in lights
    double win8Offset;
    std::uint8_t engineFSelected;
    std::uint8_t ready;  // bring-up succeeded: frames are processed only once set
};

}  // namespace yolusb::bringup
