// The serial driver's registry: the COM-slot table of the serial bus and the alternate
// controller's calibration store.
#include <gtest/gtest.h>

#include <cstring>

#include "devicelib/catalogue/first_generation_exports.h"
#include "serial_fixture.h"
#include "yol/command_packet.h"
#include "yol/device_config.h"
#include "yol/screen_property.h"

namespace yolser::testing {
namespace {

constexpr char kSlotKey[] = "System\\CurrentControlSet\\services\\Wirebus";
constexpr char kStoreKey[] =
    "SYSTEM\\CurrentControlSet\\Services\\YolSer\\Parameters\\DriverParameters";

platform::RegKey Key(platform::Machine& machine, const std::string& path) {
    platform::RegKey key;
    machine.Registry().Create(platform::RootKey::LocalMachine, path, key);
    return key;
}

std::uint32_t Dword(platform::Machine& machine, const std::string& path, const std::string& name) {
    std::uint32_t value = 0xDEADBEEF;
    Key(machine, path).GetDword(name, value);
    return value;
}

struct SlotCase {
    const char* what;
    std::uint32_t touchComNo;
    std::uint32_t deviceCount;
    std::uint32_t slots[5];
    int port;                       // the port that exists and the device must use
    std::uint32_t countAfterStart;  // DeviceCount once the device runs
    std::uint32_t slotAfterStart[5];
    std::uint32_t countAfterCleanup;
};

TEST(SerialComSlots, ClaimMarkAndRelease) {
    const SlotCase cases[] = {
        {"a slot with the number, past one in use",
         3,
         0x10003,
         {5, 3},
         3,
         0x30003,
         {5, 3},
         0x10003},
        {"a configured slot hands its number", 0, 0x1, {4}, 4, 0x10001, {4}, 0x1},
        {"an empty configured slot takes the number", 0, 0x2, {}, 1, 0x20002, {0, 1}, 0x2},
    };
    for (const SlotCase& c : cases) {
        SerialMachine m(
            {kWindows10, sim::SerialControllerKind::Standard, PortKind::Memory, c.port});
        platform::RegKey slots = Key(m.Machine(), kSlotKey);
        slots.SetDword("DeviceCount", c.deviceCount);
        for (int i = 0; i < 5; ++i)
            if (c.slots[i] != 0)
                slots.SetDword("ComOfDevice" + std::to_string(i + 1), c.slots[i]);
        if (c.touchComNo != 0)
            m.SetParameter("TOUCHCOMNO", c.touchComNo);
        m.PlugIn();
        ASSERT_EQ(m.Node()->State(), platform::pnp::DeviceState::Started) << c.what;
        EXPECT_EQ(m.Context().comNumber, c.port) << c.what;
        EXPECT_EQ(Dword(m.Machine(), kSlotKey, "DeviceCount"), c.countAfterStart) << c.what;
        for (int i = 0; i < 5; ++i) {
            std::uint32_t value = 0;
            slots.GetDword("ComOfDevice" + std::to_string(i + 1), value);
            EXPECT_EQ(value, c.slotAfterStart[i]) << c.what << " slot " << i + 1;
        }
        m.Unplug();
        EXPECT_EQ(Dword(m.Machine(), kSlotKey, "DeviceCount"), c.countAfterCleanup) << c.what;
    }
}

TEST(SerialComSlots, WithoutTheBusKeyTheDeviceUsesCom1) {
    SerialMachine m({kWindows10, sim::SerialControllerKind::Standard, PortKind::Memory, 1});
    m.PlugIn();
    EXPECT_EQ(m.Context().comNumber, 1);
    EXPECT_FALSE(m.Machine().Registry().KeyExists(platform::RootKey::LocalMachine, kSlotKey));
}

class AlternateStore : public ::testing::Test {
  protected:
    void SetUp() override {
        m_.PlugIn();
        ASSERT_EQ(m_.Node()->State(), platform::pnp::DeviceState::Started);
    }
    void Restart() {
        m_.Unplug();
        m_.PlugIn();
        ASSERT_EQ(m_.Node()->State(), platform::pnp::DeviceState::Started);
    }
    bool SetBlock(std::uint8_t code, std::uint8_t selector, const void* block) {
        std::uint8_t packet[64] = {0xAA, 1, code, 59, selector};
        std::memcpy(packet + 5, block, 58);
        packet[63] = yol::CommandChecksum(packet, 63);
        HANDLE h = m_.Open(m_.CommandPath(), FILE_READ_ATTRIBUTES);
        const bool ok = HidD_SetFeature(h, packet, sizeof packet);
        CloseHandle(h);
        return ok;
    }
    int CountSuffixed(const std::string& path, const std::string& suffix) {
        platform::RegKey key = Key(m_.Machine(), path);
        int count = 0;
        std::string name;
        for (std::uint32_t i = 0; key.EnumValue(i, name, nullptr) == ERROR_SUCCESS; ++i)
            if (name.size() > suffix.size() && name.ends_with(suffix))
                ++count;
        return count;
    }
    SerialMachine m_{{kWindows10, sim::SerialControllerKind::Alternate, PortKind::Memory}};
};

TEST_F(AlternateStore, XBlockGoesToThePortKeyAndTheSharedKeyAndComesBackFromEither) {
    yol::CalibAxisBlock x{};
    for (std::size_t i = 0; i < 12; ++i)
        x.SetFloat(i, 0.5f + static_cast<float>(i));
    ASSERT_TRUE(SetBlock(0x2E, 0x80, &x));
    const std::string port = std::string(kStoreKey) + "\\COM1";
    const std::string shared = std::string(kStoreKey) + "\\DefaultCalib";
    EXPECT_EQ(CountSuffixed(port, "_X"), 22);
    EXPECT_EQ(CountSuffixed(shared, "_X"), 22);

    Key(m_.Machine(), kStoreKey).DeleteTree("COM1");
    Restart();
    EXPECT_EQ(std::memcmp(m_.Context().calibX.bytes, x.bytes, 48), 0);
}

TEST_F(AlternateStore, ScreenSizeLivesInTheConfigurationAcrossARestart) {
    yol::DeviceConfig config{};
    config.CalibrateStatus = 1;
    ASSERT_TRUE(SetBlock(0x31, 1, &config));
    yol::ScreenProperty screen{};
    screen.Width = 1600;
    screen.Height = 900;
    ASSERT_TRUE(SetBlock(0x31, 0, &screen));
    EXPECT_EQ(Dword(m_.Machine(), std::string(kStoreKey) + "\\COM1", "CFGDFTMAX_X"), 1600u);
    EXPECT_EQ(Dword(m_.Machine(), std::string(kStoreKey) + "\\COM1", "CFGDFTMAX_Y"), 900u);
    Restart();
    EXPECT_EQ(+m_.Context().screenProperty.Width, 1600u);
    EXPECT_EQ(+m_.Context().screenProperty.Height, 900u);
}

TEST_F(AlternateStore, UncalibratedScreenSizeComesBackAsTheDefaultArea) {
    yol::ScreenProperty screen{};
    screen.Width = 1600;
    screen.Height = 900;
    ASSERT_TRUE(SetBlock(0x31, 0, &screen));
    EXPECT_EQ(Dword(m_.Machine(), std::string(kStoreKey) + "\\COM1", "CFGDFTMAX_X"), 593u);
    Restart();
    EXPECT_EQ(+m_.Context().screenProperty.Width, 593u);
    EXPECT_EQ(+m_.Context().screenProperty.Height, 371u);
    EXPECT_EQ(m_.Context().deviceConfig.CalibrateStatus, 0);
}

}  // namespace
}  // namespace yolser::testing
