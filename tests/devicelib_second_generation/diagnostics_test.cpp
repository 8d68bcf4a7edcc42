// Scan-mode presets, bootloader version text, sensor mask, screen status and spindle data.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "devicelib/second_generation/yol_exports.h"
#include "support/yolusb_machine.h"

namespace devicelib::testing {
namespace {

using platform::win32::WCHAR;
using sim::BlockId;
using sim::ControllerFamily;
using sim::Fault;
using sim::FaultKind;

// Reads a zero-terminated WCHAR string up to its first zero. Characters past a terminator the
// library wrote are never compared.
std::u16string Text(const WCHAR* text) {
    return std::u16string(text);
}

class Diagnostics : public YolUsbMachine {};

// Holds a name for SCOPED_TRACE, the preset call, and the expected first six bytes of the 28-byte
// payload; the remaining 22 bytes must be zero.
struct PresetCase {
    const char* name;
    std::int32_t (*apply)(YolDeviceHandle);
    std::array<std::uint8_t, 6> head;
};

// The strict controller checks that each preset goes out as exactly one 0x39 command with selector
// 0x80 and no 0x71 commands around it. Only the last case leaves scan data type 9, and GetScanMode
// returns it in byte 5.
TEST_F(Diagnostics, ScanModePresetsAreOneUnbracketedWrite) {
    auto& controller = Attach(ControllerFamily::Model84, 0, /*strict=*/true).Controller();
    const PresetCase cases[] = {
        {"mask", Yol_SetOpticalMaskMode, {0, 0, 0, 0, 0, 0}},
        {"data", Yol_SetOpticalDataMode, {3, 0, 2, 4, 20, 1}},
        {"type", [](YolDeviceHandle h) { return Yol_SetScanDataType(h, 9); }, {0, 0, 0, 0, 0, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controller.ClearLog();
        ASSERT_EQ(c.apply(handle_), 1);
        const auto commands = controller.ReceivedCommands();
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0].code, 0x39);
        EXPECT_EQ(commands[0].selector, 0x80);
        std::vector<std::uint8_t> expected(28, 0);
        std::copy(c.head.begin(), c.head.end(), expected.begin());
        EXPECT_EQ(commands[0].payload, expected);
    }
    EXPECT_EQ(controller.ScanDataType(), 9);
    // A null handle is refused with 0.
    EXPECT_EQ(Yol_SetScanDataType(nullptr, 1), 0);

    std::array<std::uint8_t, 28> mode{};
    ASSERT_EQ(Yol_GetScanMode(handle_, mode.data()), 0);
    EXPECT_EQ(mode[5], 9);
}

// A stall on 0x39 makes the preset return 0 and log exactly one line naming the HID send step.
TEST_F(Diagnostics, FailedScanModeWriteNamesTheTransport) {
    auto& controller = Attach(ControllerFamily::Model84).Controller();
    controller.InjectFault(Fault::Of(FaultKind::StallCommand).ForCode(0x39));
    EXPECT_EQ(Yol_SetOpticalDataMode(handle_), 0);
    EXPECT_EQ(Lines("DataTransfer_SendCommand_HID...DataTransfer_Send_HID error.\n"), 1u);
}

TEST_F(Diagnostics, BootloaderVersionTextIsPlainDecimalBoundedByItsCapacity) {
    auto& controller = Attach(ControllerFamily::Model84).Controller();
    // Worked example: bytes {0x05, 0x02, 0x10, 0x00} give "2.05.0016". That is byte 1 as 2, then
    // byte 0 as 05, then byte 2 (0x10) as 0016, read between a pair of 0x71 commands.
    controller.SetBlock(BlockId::BootloaderVersion,
                        std::array<std::uint8_t, 4>{0x05, 0x02, 0x10, 0x00});
    std::array<std::uint8_t, 4> version{};
    std::array<WCHAR, 32> text{};
    ASSERT_EQ(Yol_GetBootLoaderSN(handle_, version.data(), text.data(), text.size()), 1);
    EXPECT_EQ(Text(text.data()), u"2.05.0016");
    EXPECT_EQ(version, (std::array<std::uint8_t, 4>{0x05, 0x02, 0x10, 0x00}));
    EXPECT_EQ(CodesOf(controller), (Codes{0x71, 0x07, 0x71}));

    std::array<WCHAR, 6> small;
    small.fill(u'#');
    // A capacity of 4 counts the terminator, so "2.0" plus its zero fills four slots and small[4]
    // keeps its '#'. A null text buffer still succeeds, while a null version pointer returns 0.
    ASSERT_EQ(Yol_GetBootLoaderSN(handle_, version.data(), small.data(), 4), 1);
    EXPECT_EQ(Text(small.data()), u"2.0");
    EXPECT_EQ(small[4], u'#');
    ASSERT_EQ(Yol_GetBootLoaderSN(handle_, version.data(), nullptr, 40), 1);
    EXPECT_EQ(Yol_GetBootLoaderSN(handle_, nullptr, text.data(), 32), 0);
}

TEST_F(Diagnostics, SensorMaskReadsOneBytePerLight) {
    auto& controller = Attach(ControllerFamily::Model84).Controller();
    const auto property = controller.ScreenProperty();
    // The mask holds one byte per light, horizontal plus vertical. The i%3 pattern gives each
    // light a different value from its neighbour, and the controller mode is back at 0 afterwards.
    const std::size_t lights =
        static_cast<std::size_t>(property.HorizontalLight + property.VerticalLight);
    std::vector<std::uint8_t> mask(lights);
    for (std::size_t i = 0; i < lights; ++i) {
        mask[i] = static_cast<std::uint8_t>(i % 3);
    }
    controller.SetSensorMask(mask);
    std::vector<std::uint8_t> out(lights, 0xEE);
    std::uint8_t length = 0;
    ASSERT_EQ(Yol_GetSensorMaskValue(handle_, out.data(), 0, &length), 1);
    EXPECT_EQ(out, mask);
    EXPECT_EQ(controller.ControllerMode(), 0);
}

TEST_F(Diagnostics, SensorMaskOfAScreenWithoutLightsIsRefusedBeforeTheBracket) {
    auto& controller = Attach(ControllerFamily::Model84).Controller();
    auto property = controller.ScreenProperty();
    // Lights of 10 and -10 sum to zero, so the mask read is refused before its own mode bracket
    // opens.
    property.HorizontalLight = 10;
    property.VerticalLight = -10;
    controller.SetBlock(BlockId::ScreenProperty, property);
    std::array<std::uint8_t, 8> out{};
    EXPECT_EQ(Yol_GetSensorMaskValue(handle_, out.data(), 0, nullptr), 0);
    // Only the screen property read, in its own bracket.
    EXPECT_EQ(CodesOf(controller), (Codes{0x71, 0x30, 0x71}));
}

TEST_F(Diagnostics, ScreenStatusLeavesConfigurationModeEvenWhenEnteringFailed) {
    auto& controller = Attach(ControllerFamily::Model84).Controller();
    controller.SetScreenStatus(0x01020304);
    std::uint32_t status = 0;
    ASSERT_EQ(Yol_GetScreenStatus(handle_, &status), 1);
    EXPECT_EQ(status, 0x01020304u);

    controller.ClearLog();
    // With the first 0x71 unanswered the call fails, but a second 0x71 is still sent to leave
    // configuration mode.
    controller.InjectFault(Fault::Of(FaultKind::NoReply, 1).ForCode(0x71));
    EXPECT_EQ(Yol_GetScreenStatus(handle_, &status), 0);
    EXPECT_EQ(CodesOf(controller), (Codes{0x71, 0x71}));
}

TEST_F(Diagnostics, SpindleReadsRefuseNullOutsWithoutTraffic) {
    auto& controller = Attach(ControllerFamily::Model84).Controller();
    // Null outputs and a count of 6 are refused before any command is sent. Counts here are
    // multiples of the 58-byte record.
    EXPECT_EQ(Yol_GetSpindleData(handle_, nullptr), 0);
    EXPECT_EQ(Yol_GetSpindleThreshold(handle_, nullptr, 2), 0);
    std::array<std::uint8_t, 6 * 58> big{};
    EXPECT_EQ(Yol_GetSpindleThreshold(handle_, big.data(), 6), 0);
    EXPECT_TRUE(controller.ReceivedCommands().empty());

    std::array<std::uint8_t, 58> data{};
    ASSERT_EQ(Yol_GetSpindleData(handle_, data.data()), 1);
    EXPECT_EQ(data[1], 5);
    std::array<std::uint8_t, 3 * 58> threshold{};
    ASSERT_EQ(Yol_GetSpindleThreshold(handle_, threshold.data(), 3), 1);
    // Byte 70 falls 12 bytes into the second 58-byte record; its value is the one the simulated
    // controller serves.
    EXPECT_EQ(threshold[70], 70);
}

TEST_F(Diagnostics, CpuIdAndKeyLayoutRoundTrip) {
    auto& controller = Attach(ControllerFamily::Model84).Controller();
    std::array<std::uint8_t, 24> cpu{};
    ASSERT_EQ(Yol_GetDeviceCpuID(handle_, cpu.data()), 1);
    const auto block = controller.BlockBytes(BlockId::CpuId);
    EXPECT_TRUE(std::equal(cpu.begin(), cpu.end(), block.begin()));

    yol::KeyLayout layout{};
    ASSERT_EQ(Yol_GetKeyLayoutConfig(handle_, &layout), 1);
    // Flipping byte 3 with 0x5A makes the written layout differ from what was read. The
    // byte-for-byte read-back then shows the write took effect.
    reinterpret_cast<std::uint8_t*>(&layout)[3] ^= 0x5A;
    ASSERT_EQ(Yol_SetKeyLayoutConfig(handle_, &layout), 1);
    yol::KeyLayout back{};
    ASSERT_EQ(Yol_GetKeyLayoutConfig(handle_, &back), 1);
    EXPECT_EQ(std::memcmp(&back, &layout, sizeof layout), 0);
}

}  // namespace
}  // namespace devicelib::testing
