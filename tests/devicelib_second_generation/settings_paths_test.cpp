// Settings, work mode and reset take their family's path: the driver's report 0x55, controller
// commands inside the mode bracket, memory-access commands without it, or nothing at all.
#include <gtest/gtest.h>

#include <cstring>

#include "devicelib/second_generation/yol_exports.h"
#include "memory_controller/memory_hid_device.h"
#include "support/yolusb_machine.h"

namespace devicelib::testing {
namespace {

using sim::ControllerFamily;
using sim::Fault;
using sim::FaultKind;

std::uint8_t* Bytes(yol::DriverConfig& config) {
    return reinterpret_cast<std::uint8_t*>(&config);
}

class SettingsPaths : public YolUsbMachine {};

TEST_F(SettingsPaths, DriverHeldSettingsTravelInTheDriverReport) {
    auto& controller = Attach(ControllerFamily::Model84).Controller();
    yol::DriverConfig config{};
    ASSERT_EQ(Yol_GetDriverConfig(handle_, &config), 1);
    Bytes(config)[1] = 2;
    Bytes(config)[37] = 1;
    ASSERT_EQ(Yol_SetDriverConfig(handle_, config), 1);

    yol::DriverConfig back{};
    ASSERT_EQ(Yol_GetDriverConfig(handle_, &back), 1);
    EXPECT_EQ(std::memcmp(&back, &config, sizeof config), 0);
    EXPECT_TRUE(controller.ReceivedCommands().empty());
}

TEST_F(SettingsPaths, ControllerHeldSettingsAreReadInsideTheBracket) {
    auto& controller = Attach(ControllerFamily::Model84, 0x81).Controller();
    yol::DriverConfig config{};
    ASSERT_EQ(Yol_GetDriverConfig(handle_, &config), 1);
    EXPECT_EQ(CodesOf(controller), (Codes{0x71, 0x4C, 0x71}));
    const auto block = controller.BlockBytes(sim::BlockId::DriverConfig);
    EXPECT_EQ(std::memcmp(&config, block.data(), sizeof config), 0);

    controller.ClearLog();
    Bytes(config)[38] = Bytes(config)[38] == 0 ? 1 : 0;
    ASSERT_EQ(Yol_SetDriverConfig(handle_, config), 1);
    EXPECT_EQ(CodesOf(controller), (Codes{0x71, 0x4D, 0x71}));
    EXPECT_EQ(controller.BlockBytes(sim::BlockId::DriverConfig)[38], Bytes(config)[38]);
    EXPECT_EQ(controller.ControllerMode(), 0);
}

TEST_F(SettingsPaths, UnservedIdSendsNothing) {
    auto& controller = Attach(ControllerFamily::Model84, 0x8F).Controller();
    yol::DriverConfig config{};
    EXPECT_EQ(Yol_GetDriverConfig(handle_, &config), 0);
    EXPECT_EQ(Yol_SetDriverConfig(handle_, config), 0);
    EXPECT_EQ(Yol_SetTouchMode(handle_, 1), 0);
    EXPECT_TRUE(controller.ReceivedCommands().empty());
}

TEST_F(SettingsPaths, FailedBracketedWriteNamesItsStep) {
    auto& controller = Attach(ControllerFamily::Model84, 0x81).Controller();
    controller.InjectFault(Fault::Of(FaultKind::NoReply).ForCode(0x4D));
    yol::DriverConfig config{};
    EXPECT_EQ(Yol_SetDriverConfig(handle_, config), 0);
    EXPECT_EQ(Lines("Yol_SetDriverConfig...Set_Driver_Config_Infrared_Standard error.\n"), 1u);
    EXPECT_EQ(controller.ControllerMode(), 0);

    controller.ClearFaults();
    controller.InjectFault(Fault::Of(FaultKind::NoReply).ForCode(0x71));
    EXPECT_EQ(Yol_SetDriverConfig(handle_, config), 0);
    EXPECT_EQ(Lines("Yol_SetDriverConfig...SetMode YOL_DEVICE_MODE_CONFIG error.\n"), 1u);
}

TEST_F(SettingsPaths, ReadModifyWriteSkipsAValueAlreadyInForce) {
    auto& controller = Attach(ControllerFamily::Model84, 0x81).Controller();
    std::uint8_t touch = 0xEE;
    ASSERT_EQ(Yol_GetTouchMode(handle_, &touch), 1);
    controller.ClearLog();
    ASSERT_EQ(Yol_SetTouchMode(handle_, touch), 1);
    EXPECT_EQ(CodesOf(controller), (Codes{0x71, 0x4C, 0x71}));

    controller.ClearLog();
    const std::uint8_t other = static_cast<std::uint8_t>(touch ^ 1);
    ASSERT_EQ(Yol_SetAntishakeMode(handle_, 7), 1);
    ASSERT_EQ(Yol_SetTouchMode(handle_, other), 1);
    EXPECT_EQ(controller.BlockBytes(sim::BlockId::DriverConfig)[1], other);
    EXPECT_EQ(controller.BlockBytes(sim::BlockId::DriverConfig)[38], 7);
    std::uint8_t antishake = 0;
    ASSERT_EQ(Yol_GetAntishakeMode(handle_, &antishake), 1);
    EXPECT_EQ(antishake, 7);
}

TEST_F(SettingsPaths, NullOutPointersAreRefusedWithoutTraffic) {
    auto& controller = Attach(ControllerFamily::Model84, 0x81).Controller();
    EXPECT_EQ(Yol_GetDriverConfig(handle_, nullptr), 0);
    EXPECT_EQ(Yol_GetWorkMode(handle_, nullptr), 0);
    EXPECT_EQ(Yol_GetTouchMode(handle_, nullptr), 0);
    EXPECT_EQ(Yol_GetAntijammingMode(handle_, nullptr), 0);
    EXPECT_TRUE(controller.ReceivedCommands().empty());
}

TEST_F(SettingsPaths, WorkModeThroughTheDriverSetsOnceWhenReadBackAgrees) {
    auto& controller = Attach(ControllerFamily::Model84).Controller();
    ASSERT_EQ(Yol_SetWorkMode(handle_, 0xF4, 0), 1);
    std::uint8_t mode = 0;
    ASSERT_EQ(Yol_GetWorkMode(handle_, &mode), 1);
    EXPECT_EQ(mode, 0xF4);
    // Modes outside 0xF1..0xF5 never reach the driver: two attempts, false.
    EXPECT_EQ(Yol_SetWorkMode(handle_, 0xF6, 0), 0);
    ASSERT_EQ(Yol_GetWorkMode(handle_, &mode), 1);
    EXPECT_EQ(mode, 0xF4);
    EXPECT_TRUE(controller.ReceivedCommands().empty());
}

TEST_F(SettingsPaths, ControllerHeldWorkModeIsSetAndReadInsideTheBracket) {
    auto& controller = Attach(ControllerFamily::Model84, 0x81).Controller();
    ASSERT_EQ(Yol_SetWorkMode(handle_, 0xF2, 9), 1);
    EXPECT_EQ(CodesOf(controller), (Codes{0x71, 0x93, 0x71, 0x71, 0x92, 0x71}));
    EXPECT_EQ(controller.ReceivedCommands()[1].payload, (std::vector<std::uint8_t>{0xF2}));
    EXPECT_EQ(controller.WorkMode(), 0xF2);
}

TEST_F(SettingsPaths, ReadBackOfAnotherModeIsTriedTwiceAndStillTrue) {
    auto& controller = Attach(ControllerFamily::Model84, 0x81).Controller();
    // Every read-back answers without its byte: the mode read is not the one asked for.
    controller.InjectFault(Fault::Of(FaultKind::ShortReply).ForCode(0x92).WithBytes(1));
    EXPECT_EQ(Yol_SetWorkMode(handle_, 0xF3, 0), 1);
    EXPECT_EQ(CodesOf(controller),
              (Codes{0x71, 0x93, 0x71, 0x71, 0x92, 0x71, 0x71, 0x93, 0x71, 0x71, 0x92, 0x71}));
    EXPECT_EQ(Lines("Yol_SetWorkMode...asked for 0xF3, device reports 0x00.\n"), 2u);
}

TEST_F(SettingsPaths, ResetScreenOnlyForItsFamilies) {
    auto& controller = Attach(ControllerFamily::Model84, 0x81).Controller();
    ASSERT_EQ(Yol_ResetScreen(handle_), 1);
    EXPECT_EQ(CodesOf(controller), (Codes{0x71, 0x73}));
    EXPECT_EQ(controller.ScreenResets(), 1);

    auto& other = Attach(ControllerFamily::Model84).Controller();
    EXPECT_EQ(Yol_ResetScreen(handle_), 0);
    EXPECT_TRUE(other.ReceivedCommands().empty());
}

TEST(MemoryAccessSettings, ReadWithoutModeCommands) {
    platform::Machine machine;
    platform::MachineScope scope(machine);
    auto device = sim::MemoryHidDevice::Attach(machine);
    const auto interfaces =
        machine.Component<platform::pnp::PnpManager>().Interfaces(platform::hid::kHidInterfaceGuid);
    using namespace platform::win32;
    HANDLE handle = CreateFileA(interfaces.at(1).path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OVERLAPPED, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    std::vector<std::uint8_t> stored(52);
    for (std::size_t i = 0; i < stored.size(); ++i) {
        stored[i] = static_cast<std::uint8_t>(0x30 + i);
    }
    device->Controller().Write(5, 0, stored);
    device->Controller().ClearLog();

    yol::DriverConfig config{};
    ASSERT_EQ(Yol_GetDriverConfig(handle, &config), 1);
    EXPECT_EQ(std::memcmp(Bytes(config), stored.data(), stored.size()), 0);
    const auto log = device->Controller().Log();
    ASSERT_EQ(log.size(), 1u);  // one read of page 5: no mode command around it
    CloseHandle(handle);
}

}  // namespace
}  // namespace devicelib::testing
