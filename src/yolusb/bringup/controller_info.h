// Reading the controller's blocks at bring-up, inside a configuration-mode bracket.
#pragma once

#include "yolusb/bringup/device_record.h"
#include "yolusb/channel/controller_port.h"

namespace yolusb::bringup {
using platform::kernel::NTSTATUS;
}

namespace yolusb::bringup {

inline constexpr std::uint32_t kFallbackWidthMm = 1024;
inline constexpr std::uint32_t kFallbackHeightMm = 768;

// A screen of no size gets 1024 x 768 mm so that nothing later divides by it.
void ApplyFallbackScreenSize(yol::ScreenProperty& screen);

// Configuration mode, controller work mode 0xF4, then the screen property, the device
// configuration (until its identifiers are plausible), the key layout, both calibration blocks,
// the barcode and the product serial, then coordinate mode. The first failed step ends it with
// STATUS_UNSUCCESSFUL and leaves the controller where it is.
NTSTATUS ReadControllerInfo(channel::ControllerPort& port, DeviceRecord& record);

}  // namespace yolusb::bringup
