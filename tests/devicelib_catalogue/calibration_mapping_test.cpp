// Calibration blocks sent by the library are the ones the driver maps touches with: a finger on
// a legacy controller comes out of the driver's touch collection through the new blocks, whether
// they went to the driver alone or through the command tunnel.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "devicelib/catalogue/first_generation_exports.h"
#include "platform/hid/hid_class.h"
#include "platform/hid/win32_hid.h"
#include "platform/pnp/pnp_manager.h"
#include "support/yolusb_machine.h"
#include "yolusb/driver_context.h"

namespace devicelib::catalogue::testing {
namespace {

using namespace platform::win32;

constexpr std::uint16_t kTouchScreenUsage = 0x04;

class CalibrationMapping : public devicelib::testing::YolUsbMachine {
  protected:
    CalibrationMapping() { device_ = &Attach(sim::ControllerFamily::Legacy); }

    bool DriverReady() { return DriverRecord().frame.family.ready != 0; }

    // One calibration for the whole screen, given to the driver.
    void CalibrateWholeScreen() {
        yol::ScreenProperty screen{};
        ASSERT_EQ(GetScreenProperty(handle_, &screen), 1);
        yol::DeviceConfig config{};
        config.CalibrateStatus = 0x01;
        config.DefaultTouchArea = {0, 0, static_cast<std::uint16_t>(screen.Width),
                                   static_cast<std::uint16_t>(screen.Height)};
        ASSERT_EQ(SetDeviceConfigToDriver(handle_, config), 1);
    }

    // X' = a10 x + a00, Y' = y.
    static yol::_YOL_CALIB_PARAS LinearX(float a10, float a00) {
        yol::_YOL_CALIB_PARAS params{};
        params.classic.x.SetFloat(yol::A10, a10);
        params.classic.x.SetFloat(yol::A00, a00);
        params.classic.y.SetFloat(yol::A01, 1.0f);
        return params;
    }

    // Where a finger held at raw (x, y) lands in the touch reports the system reads.
    std::vector<std::pair<int, int>> Touch(std::uint16_t rawX, std::uint16_t rawY) {
        auto& hid = machine_.Component<platform::hid::HidClass>();
        hid.ClearSystemInput();
        device_->Controller().PushLegacyTouch(0x81, rawX, rawY);
        machine_.Clock().Sleep(10);
        device_->Controller().PushLegacyTouch(0x84, rawX, rawY);
        machine_.Clock().Sleep(10);
        std::vector<std::pair<int, int>> points;
        for (const auto& report : hid.SystemInput()) {
            if (report.usage == kTouchScreenUsage && report.Bytes().size() >= 7) {
                const auto bytes = report.Bytes();
                points.emplace_back(bytes[3] | bytes[4] << 8, bytes[5] | bytes[6] << 8);
            }
        }
        return points;
    }

    sim::SimUsbDevice* device_ = nullptr;
};

TEST_F(CalibrationMapping, BlocksGivenToTheDriverMapTheNextTouch) {
    ASSERT_TRUE(DriverReady());
    CalibrateWholeScreen();
    ASSERT_EQ(SetCalibParaToDriver(handle_, LinearX(0.5f, 1000.0f)), 1);
    // Raw 2000 is 16000 in report units: X' = 0.5 x 16000 + 1000.
    const auto points = Touch(2000, 2000);
    ASSERT_FALSE(points.empty());
    for (const auto& point : points) {
        EXPECT_EQ(point, (std::pair<int, int>{9000, 16000}));
    }
}

TEST_F(CalibrationMapping, BlocksWrittenThroughTheTunnelMapTheNextTouch) {
    ASSERT_TRUE(DriverReady());
    CalibrateWholeScreen();
    ASSERT_EQ(SetCalibParaToDriver(handle_, LinearX(0.5f, 1000.0f)), 1);
    ASSERT_EQ(SetCalibPara(handle_, LinearX(0.25f, 0.0f)), 1);
    const auto points = Touch(2000, 2000);
    ASSERT_FALSE(points.empty());
    for (const auto& point : points) {
        EXPECT_EQ(point, (std::pair<int, int>{4000, 16000}));
    }
}

}  // namespace
}  // namespace devicelib::catalogue::testing
