// Bring-up of both serial controllers over a pseudo-terminal, through the serial driver and the
// HID class.
#include <gtest/gtest.h>

#include "platform/serial/ntddser.h"
#include "serial_fixture.h"
#include "yol/alt_frame.h"
#include "yol/work_mode.h"

namespace yolser::testing {
namespace {

using Codes = std::vector<std::uint8_t>;

// The standard controller on the default line receives this exact sequence of command codes during
// bring-up, starting and ending with 0x71. It is left in controller mode 0 and work mode 0xF4.
TEST(SerialBringUp, StandardControllerIsReadAndSetToCoordinatesOnDefaultLine) {
    SerialMachine m;
    m.PlugIn();
    ASSERT_EQ(m.Node()->State(), platform::pnp::DeviceState::Started);
    EXPECT_EQ(m.Controller().ReceivedCodes(),
              (Codes{0x71, 0x03, 0x32, 0x30, 0x30, 0x2D, 0x2B, 0x93, 0x71}));
    EXPECT_EQ(m.Controller().Commands().ControllerMode(), 0);
    EXPECT_EQ(m.Controller().Commands().WorkMode(), 0xF4);
    // No settings in the registry: 38400 baud, 8 data bits, no parity, one stop bit.
    EXPECT_EQ(m.Far().Settings(), (platform::serial::LineSettings{38400, 8, 0, 0}));

    // VersionNumber is built from the firmware version block's first two bytes, low byte first.
    // For example, bytes 0x62 and 0x15 give 0x1562.
    const auto version = m.Controller().Commands().BlockBytes(sim::BlockId::FirmwareVersion);
    const HIDD_ATTRIBUTES attributes = m.Attributes();
    EXPECT_EQ(attributes.VendorID, 0x7C19);
    EXPECT_EQ(attributes.ProductID, 0x82);
    EXPECT_EQ(attributes.VersionNumber, version[0] | version[1] << 8);
    // Windows 10 read the contact count: touch work mode.
    EXPECT_EQ(m.Context().workMode, static_cast<std::uint8_t>(yol::WorkMode::Touch));
    const auto screen = m.Controller().Commands().ScreenProperty();
    // Unary plus makes EXPECT_EQ compare copied integer values rather than bind references to the
    // context's and the controller's struct fields.
    EXPECT_EQ(+m.Context().screenProperty.Width, +screen.Width);
}

// A controller that never answers still lets the device start. Only the repeated 0x71 goes out.
// The version then falls back to 0x1562, with the same product ID 0x82 as an answering standard
// controller.
TEST(SerialBringUp, SilentStandardControllerFallsBackToVersion1562) {
    SerialMachine m;
    m.Controller().InjectFault(sim::SerialFault::Of(sim::SerialFaultKind::Silence));
    m.PlugIn();
    ASSERT_EQ(m.Node()->State(), platform::pnp::DeviceState::Started);
    // Five tries of set-mode configuration, 100 + 50 ms each, and nothing more.
    EXPECT_EQ(m.Controller().ReceivedCodes(), (Codes{0x71, 0x71, 0x71, 0x71, 0x71}));
    const HIDD_ATTRIBUTES attributes = m.Attributes();
    EXPECT_EQ(attributes.ProductID, 0x82);
    EXPECT_EQ(attributes.VersionNumber, 0x1562);
}

// The alternate controller is started by exactly three frames, the first matching kAltStartFrame1
// byte for byte. It reports product ID 0x83 where the standard controller reports 0x82.
TEST(SerialBringUp, AlternateControllerIsStartedWithItsThreeFrames) {
    SerialMachine m({kWindows10, sim::SerialControllerKind::Alternate});
    m.PlugIn();
    ASSERT_EQ(m.Node()->State(), platform::pnp::DeviceState::Started);
    const auto frames = m.Controller().Received();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0],
              std::vector<std::uint8_t>(yol::kAltStartFrame1.begin(), yol::kAltStartFrame1.end()));
    EXPECT_EQ(frames[0][9], 0x6E);
    EXPECT_EQ(frames[1][1], 'O');
    EXPECT_EQ(frames[2][9], 0xEB);
    EXPECT_TRUE(m.Controller().AltStarted());
    const HIDD_ATTRIBUTES attributes = m.Attributes();
    EXPECT_EQ(attributes.ProductID, 0x83);
    EXPECT_EQ(attributes.VersionNumber, sim::kAltControllerVersion);
    // The alternate controller stays a mouse.
    EXPECT_EQ(m.Context().workMode, static_cast<std::uint8_t>(yol::WorkMode::Mouse));
    // Nothing stored: 1024 x 768, and the uncalibrated configuration's default touch area.
    EXPECT_EQ(+m.Context().screenProperty.Width, 1024u);
    // With no calibration stored, the touch area is the uncalibrated configuration's default, 593
    // by 371.
    EXPECT_EQ(+m.Context().deviceConfig.DefaultTouchArea.MaxX, 593);
    EXPECT_EQ(+m.Context().deviceConfig.DefaultTouchArea.MaxY, 371);
}

// The port number comes from both the rig and TOUCHCOMNO. EVEN_PARITY from the registry shows up
// as 2 in the line settings' parity field, next to the 115200 baud and 7 data bits.
TEST(SerialBringUp, LineSettingsComeFromTheRegistry) {
    SerialMachine m({kWindows10, sim::SerialControllerKind::Standard, PortKind::Pty, 3});
    m.SetParameter("TOUCHCOMNO", 3);
    m.SetParameter("COMBAUDRATE", 115200);
    m.SetParameter("COMPARITY", platform::serial::EVEN_PARITY);
    m.SetParameter("COMBITLEN", 7);
    m.PlugIn();
    ASSERT_EQ(m.Node()->State(), platform::pnp::DeviceState::Started);
    EXPECT_EQ(m.Far().Settings(), (platform::serial::LineSettings{115200, 7, 2, 0}));
    EXPECT_EQ(m.Context().comNumber, 3);
}

// A baud rate that is not a standard one stops bring-up short of Started. The exact failure state
// is not checked.
TEST(SerialBringUp, NonStandardBaudRateFailsTheDevice) {
    SerialMachine m;
    m.SetParameter("COMBAUDRATE", 12345);
    m.PlugIn();
    EXPECT_NE(m.Node()->State(), platform::pnp::DeviceState::Started);
}

TEST(SerialBringUp, MissingPortFailsTheDeviceAfterTenTries) {
    SerialMachine m;
    m.SetParameter("TOUCHCOMNO", 7);
    // The clock is read just before PlugIn, so the difference counts only bring-up's attempts to
    // open the absent COM7. Ten tries have nine 1000 ms waits between them, which gives 9000 ms.
    const std::uint64_t before = m.Machine().Clock().Now();
    m.PlugIn();
    EXPECT_EQ(m.Node()->State(), platform::pnp::DeviceState::StartFailed);
    EXPECT_EQ(m.Machine().Clock().Now() - before, 9000u);  // ten tries, 1000 ms apart
}

}  // namespace
}  // namespace yolser::testing
