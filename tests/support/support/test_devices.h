// The touchscreens the tests plug in, each declared once: its controller's family, the product id
// it reports and how it is attached; its panel's size and lights are its family's. A test that
// runs the same thing over several touchscreens runs over a table of these, named after them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "controller/controller_family.h"
#include "yol/product_ids.h"

namespace yol::testing {

enum class Attachment : std::uint8_t {
    Usb,          // a controller behind the USB driver
    FirmwareHid,  // a controller whose own firmware is the HID device
};

struct TestDevice {
    std::string_view name;  // the test's name for it: letters and digits only
    sim::ControllerFamily family = sim::ControllerFamily::PointFrame;
    std::uint16_t productId = 0;
    Attachment attachment = Attachment::Usb;

    const sim::FamilyPreset& Preset() const { return sim::PresetOf(family); }
    std::uint32_t WidthMm() const { return Preset().widthMm; }
    std::uint32_t HeightMm() const { return Preset().heightMm; }
    std::int16_t HorizontalLights() const { return Preset().horizontalLights; }
    std::int16_t VerticalLights() const { return Preset().verticalLights; }
};

namespace devices {
using sim::ControllerFamily;
inline constexpr TestDevice kLegacy{"Legacy", ControllerFamily::Legacy, yol::kLegacyProductId};
inline constexpr TestDevice kPointFrame{"PointFrame", ControllerFamily::PointFrame,
                                        yol::kPointFrameProductId};
inline constexpr TestDevice kModel84{"Model84", ControllerFamily::Model84, yol::kModel84ProductId};
inline constexpr TestDevice kModel84L{"Model84L", ControllerFamily::Model84L,
                                      yol::kModel84ProductId};
inline constexpr TestDevice kModel85{"Model85", ControllerFamily::Model85, yol::kModel85ProductId};
inline constexpr TestDevice kModel85Alt{"Model85Alt", ControllerFamily::Model85Alt,
                                        yol::kModel85ProductId};
inline constexpr TestDevice kModel86{"Model86", ControllerFamily::Model86, yol::kModel86ProductId};
inline constexpr TestDevice kModel87{"Model87", ControllerFamily::Model87, yol::kModel87ProductId};
// Controllers that keep their settings in their own firmware.
inline constexpr TestDevice kStandard81{"Standard81", ControllerFamily::PointFrame,
                                        yol::kStandardProductId, Attachment::FirmwareHid};
inline constexpr TestDevice kWin8Family{"Win8Family", ControllerFamily::PointFrame, 0x8123,
                                        Attachment::FirmwareHid};
}  // namespace devices

inline void PrintTo(const TestDevice& device, std::ostream* os) {
    *os << device.name;
}

// The name of a test over a table of devices, for INSTANTIATE_TEST_SUITE_P.
struct DeviceName {
    std::string operator()(const ::testing::TestParamInfo<TestDevice>& info) const {
        return std::string(info.param.name);
    }
};

}  // namespace yol::testing
