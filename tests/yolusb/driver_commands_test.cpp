// Driver-local commands of feature report 0x55 and the controller tunnel 0xAA, end to end from a
// program through the HID class to the driver and, where they go on, the simulated controller.
#include <gtest/gtest.h>

#include <cstring>

#include "support/device_rig.h"
#include "yol/command_packet.h"
#include "yol/driver_config.h"

namespace yolusb::testing {
namespace {

using namespace platform::win32;
using yol::testing::DeviceRig;
using yol::testing::OptionsFor;

// Each test attaches its own controller family to a DeviceRig built with the version pair 10, 0,
// so constructing the fixture attaches nothing.
class DriverCommandsTest : public ::testing::Test {
  protected:
    DriverCommandsTest() : f(OptionsFor(10, 0)) {}

    // FILE_READ_ATTRIBUTES is enough for the feature requests these tests send, but ReadFile on
    // such a handle is refused with ERROR_ACCESS_DENIED, as the reads tests show.
    HANDLE OpenVendor() { return f.Open(f.VendorPath(), FILE_READ_ATTRIBUTES); }

    // Report 0x55 with command 18 asks for the driver settings. The driver overwrites the whole
    // buffer, and the settings start at byte 0 of the reply rather than after the two request
    // bytes, so sizeof DriverConfig must stay within 64.
    bool GetDriverConfig(HANDLE h, yol::DriverConfig& config) {
        std::uint8_t report[64] = {0x55, 18};
        if (!HidD_GetFeature(h, report, sizeof report))
            return false;
        std::memcpy(static_cast<void*>(&config), report, sizeof config);  // from byte 0
        return true;
    }

    // Command 19 carries the settings after the report id and command byte, the opposite of the
    // read's layout. The whole 64-byte report goes out, because a shorter one such as 10 bytes is
    // refused.
    bool SetDriverConfig(HANDLE h, const yol::DriverConfig& config) {
        std::uint8_t report[64] = {0x55, 19};
        std::memcpy(report + 2, &config, sizeof config);
        return HidD_SetFeature(h, report, sizeof report);
    }

    DeviceRig f;
};

// The two bytes after the command come back from WorkMode() as a pair, in the order they were
// sent.
TEST_F(DriverCommandsTest, Command1SetsAndReadsBackTheWorkMode) {
    f.Attach(sim::ControllerFamily::PointFrame);
    HANDLE h = OpenVendor();
    std::uint8_t set[64] = {0x55, 1, 0xF4, 0x07};
    ASSERT_TRUE(HidD_SetFeature(h, set, sizeof set));
    EXPECT_EQ(f.WorkMode(), (std::pair<int, int>{0xF4, 0x07}));
    CloseHandle(h);
}

TEST_F(DriverCommandsTest, SettingsWrittenByCommand19SurviveADriverReload) {
    sim::SimUsbDevice& device = f.Attach(sim::ControllerFamily::PointFrame);
    HANDLE h = OpenVendor();
    yol::DriverConfig config{};
    ASSERT_TRUE(GetDriverConfig(h, config));
    EXPECT_EQ(config.Mode, 2);  // defaults when the registry holds nothing
    EXPECT_EQ(std::uint32_t{config.BeepFrequency}, 2000u);

    config.Mode = 1;
    config.Smoothness = 30;
    config.RightClickTime = 1500;
    config.Reserved[5] = 0x5A;  // kept in the driver, not in the registry
    ASSERT_TRUE(SetDriverConfig(h, config));
    yol::DriverConfig back{};
    ASSERT_TRUE(GetDriverConfig(h, back));
    // Comparing the whole struct covers Reserved too, so before any reload the driver hands back
    // every byte it was given.
    EXPECT_EQ(std::memcmp(&back, &config, sizeof config), 0);
    CloseHandle(h);

    // The last device gone unloads the driver; the next one loads it again from the registry.
    device.Unplug();
    EXPECT_FALSE(f.Pnp().IsDriverLoaded("YolUSB"));
    device.PlugIn();
    // Two loads in total: one at the first attach and one after PlugIn.
    EXPECT_EQ(f.Pnp().DriverLoadCount("YolUSB"), 2);
    h = OpenVendor();
    ASSERT_TRUE(GetDriverConfig(h, back));
    EXPECT_EQ(back.Mode, 1);
    EXPECT_EQ(std::uint32_t{back.Smoothness}, 30u);
    EXPECT_EQ(std::uint32_t{back.RightClickTime}, 1500u);
    // This reads 0 rather than 0x5A because the reloaded driver builds its settings from the
    // registry alone.
    EXPECT_EQ(back.Reserved[5], 0);
    CloseHandle(h);

    platform::RegKey key;
    ASSERT_EQ(f.Machine().Registry().Open(
                  platform::RootKey::LocalMachine,
                  "SYSTEM\\CurrentControlSet\\Services\\YolUSB\\Parameters\\DriverParameters", key),
              ERROR_SUCCESS);
    std::uint32_t value = 0;
    // The setting is stored as a DWORD under the lowercase value name "smoothness" in
    // DriverParameters.
    ASSERT_EQ(key.GetDword("smoothness", value), ERROR_SUCCESS);
    EXPECT_EQ(value, 30u);
}

// A packet the legacy controller's emulation answers: type, code, selector, payload.
std::vector<std::uint8_t> Packet(std::uint8_t type, std::uint8_t code, std::uint8_t selector,
                                 const void* payload = nullptr, std::size_t length = 0) {
    // The layout is report id 0xAA, type, code, a length byte, the selector, then the payload and
    // one checksum byte; the rest stays zero.
    std::vector<std::uint8_t> p(64, 0);
    p[0] = 0xAA;
    p[1] = type;
    p[2] = code;
    // The length byte counts the selector as well as the payload, so a 58-byte block gives 59.
    p[3] = static_cast<std::uint8_t>(length + 1);
    p[4] = selector;
    if (length > 0)
        std::memcpy(&p[5], payload, length);
    // The checksum covers every byte before it. With a 58-byte payload it lands at index 63, the
    // last byte, so length must stay at most 58.
    p[5 + length] = yol::CommandChecksum(p.data(), 5 + length);
    return p;
}

TEST_F(DriverCommandsTest, LegacyEmulationAnswersCalibrationBlocksWithAValidChecksum) {
    f.Attach(sim::ControllerFamily::Legacy);
    HANDLE h = OpenVendor();
    struct Case {
        std::uint8_t setCode, getCode;
        const char* value;  // a registry value the block lands in
    } cases[] = {{0x2E, 0x2D, "PS0A01_X"}, {0x2C, 0x2B, "PS0A01_Y"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        std::uint8_t block[58];
        // Filling with setCode + i makes the X and Y blocks differ, so an answer taken from the
        // wrong block fails the comparison.
        for (int i = 0; i < 58; ++i)
            block[i] = static_cast<std::uint8_t>(c.setCode + i);
        auto set = Packet(1, c.setCode, 0x84, block, sizeof block);
        ASSERT_TRUE(HidD_SetFeature(h, set.data(), 64));

        // The GET packet carries no payload; the driver replaces the buffer with its answer in the
        // same layout.
        auto get = Packet(2, c.getCode, 0x84);
        ASSERT_TRUE(HidD_GetFeature(h, get.data(), 64));
        EXPECT_EQ(get[1], 2);  // the request's type byte stays
        EXPECT_EQ(get[2], c.getCode);
        EXPECT_EQ(get[3], 59);
        EXPECT_EQ(std::memcmp(&get[5], block, sizeof block), 0);
        // The reply's checksum sits at 63 because its length byte is 59, the same as the block
        // written above.
        EXPECT_EQ(get[63], yol::CommandChecksum(get.data(), 63));

        platform::RegKey key;
        ASSERT_EQ(f.Machine().Registry().Open(platform::RootKey::LocalMachine,
                                              "SYSTEM\\CurrentControlSet\\Services\\YolUSB\\"
                                              "Parameters\\DriverParameters\\DefaultCalib",
                                              key),
                  ERROR_SUCCESS);
        std::uint32_t stored = 0;
        ASSERT_EQ(key.GetDword(c.value, stored), ERROR_SUCCESS);
        std::uint32_t first;
        // The registry keeps the block's first four bytes as one DWORD in host byte order; for the
        // X case on a little-endian host that is 0x31302F2E.
        std::memcpy(&first, block, 4);
        EXPECT_EQ(stored, first);
    }
    CloseHandle(h);
}

TEST_F(DriverCommandsTest, LegacyScreenPropertySetsTheDefaultAreaAndIsSaved) {
    f.Attach(sim::ControllerFamily::Legacy);
    HANDLE h = OpenVendor();
    std::uint8_t screen[58] = {};
    // The width is wider than 16 bits so the test can see it cut down; the two values go in at
    // payload offsets 2 and 6.
    const std::uint32_t width = 0x12345, height = 0x0300;
    std::memcpy(screen + 2, &width, 4);
    std::memcpy(screen + 6, &height, 4);
    auto set = Packet(1, 0x31, 0, screen, sizeof screen);
    ASSERT_TRUE(HidD_SetFeature(h, set.data(), 64));
    auto get = Packet(2, 0x30, 1);
    ASSERT_TRUE(HidD_GetFeature(h, get.data(), 64));
    std::uint16_t maxX, maxY;
    // The reply's payload starts at byte 5, and the maxima sit at payload offsets 6 and 8 as
    // 16-bit values.
    std::memcpy(&maxX, &get[5 + 6], 2);
    std::memcpy(&maxY, &get[5 + 8], 2);
    EXPECT_EQ(maxX, 0x2345);  // the low 16 bits
    EXPECT_EQ(maxY, 0x0300);
    CloseHandle(h);
    platform::RegKey key;
    ASSERT_EQ(f.Machine().Registry().Open(platform::RootKey::LocalMachine,
                                          "SYSTEM\\CurrentControlSet\\Services\\YolUSB\\"
                                          "Parameters\\DriverParameters\\DefaultCalib",
                                          key),
              ERROR_SUCCESS);
    std::uint32_t stored = 0;
    ASSERT_EQ(key.GetDword("CFGDFTMAX_X", stored), ERROR_SUCCESS);
    // The registry holds the same cut-down 0x2345, not the 0x12345 that was sent.
    EXPECT_EQ(stored, 0x2345u);
}

TEST_F(DriverCommandsTest, TunnelReachesTheControllerExceptForTheBlocksTheDriverKeeps) {
    sim::SimUsbDevice& device = f.Attach(sim::ControllerFamily::PointFrame);
    HANDLE h = OpenVendor();
    // Clearing the log first means the emptiness check below sees only traffic caused by the GET.
    device.Controller().ClearLog();
    auto get = Packet(2, 0x30, 0);
    ASSERT_TRUE(HidD_GetFeature(h, get.data(), 64));
    EXPECT_TRUE(device.Controller().Log().empty());  // answered from the driver's copy

    // A mode command goes to the controller, and its reply comes back through GET 0xAA.
    const std::uint8_t mode = 0;
    auto set = Packet(1, 0x71, 0x80, &mode, 1);
    ASSERT_TRUE(HidD_SetFeature(h, set.data(), 64));
    ASSERT_FALSE(device.Controller().ReceivedCommands().empty());
    EXPECT_EQ(device.Controller().ReceivedCommands().back().code, 0x71);
    // This GET is a separate request that collects the reply the controller gave to the SET above.
    std::uint8_t reply[64] = {0xAA, 0x20};
    ASSERT_TRUE(HidD_GetFeature(h, reply, sizeof reply));
    EXPECT_EQ(reply[0], 0xAA);
    // Only the high four bits of byte 1 are checked.
    EXPECT_EQ(reply[1] >> 4, 1);
    EXPECT_EQ(reply[2], 0x71);
    CloseHandle(h);
}

TEST_F(DriverCommandsTest, FeatureOnACollectionThatDoesNotDeclareItIsRefused) {
    f.Attach(sim::ControllerFamily::PointFrame);
    // The touch collection declares only feature report 0x03, so a 0x55 request on it fails with
    // ERROR_INVALID_PARAMETER.
    HANDLE touch = f.Open(f.TouchPath(), FILE_READ_ATTRIBUTES);
    std::uint8_t report[64] = {0x55, 1};
    EXPECT_FALSE(HidD_GetFeature(touch, report, sizeof report));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    CloseHandle(touch);

    HANDLE vendor = OpenVendor();
    // Ten bytes is shorter than the vendor collection's 64-byte feature report, so the call fails
    // with ERROR_INVALID_USER_BUFFER.
    std::uint8_t shortReport[10] = {0x55, 19};
    EXPECT_FALSE(HidD_SetFeature(vendor, shortReport, sizeof shortReport));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_USER_BUFFER);
    CloseHandle(vendor);
}

}  // namespace
}  // namespace yolusb::testing
