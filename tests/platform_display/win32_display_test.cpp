// Display enumeration of the machine's adapters and monitors.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/core/machine.h"
#include "platform/core/win32_base.h"
#include "platform/display/display_devices.h"
#include "platform/display/win32_display.h"

namespace platform {
namespace {

using namespace win32;

class DisplayTest : public ::testing::Test {
  protected:
    // Replaces the default display with three adapters. The second is primary, lies at (1920,
    // -120) and has orientation 2. The third is detached, has no monitor and carries an error code
    // for settings requests.
    DisplayTest() : scope_(machine_) {
        displays().Clear();
        DisplayAdapter first;
        first.x = 0;
        first.y = 0;
        first.width = 1920;
        first.height = 1080;
        displays().Add(first);
        DisplayAdapter second;
        second.primary = true;
        second.x = 1920;
        second.y = -120;
        second.width = 1280;
        second.height = 1024;
        second.orientation = 2;
        second.deviceString = "Second Adapter";
        second.monitor->name = "Wide Monitor";
        displays().Add(second);
        DisplayAdapter spare;  // an adapter output without a monitor, not on the desktop
        spare.attached = false;
        spare.monitor.reset();
        spare.settingsError = 1610;
        displays().Add(spare);
    }
    DisplayDevices& displays() { return machine_.Component<DisplayDevices>(); }

    // machine_ is declared before scope_, so it is built first and outlives the scope.
    Machine machine_;
    MachineScope scope_;
};

TEST_F(DisplayTest, AdaptersAndTheirMonitors) {
    DISPLAY_DEVICEA device{};
    device.cb = sizeof(device);
    // Device names count from 1, so index 1 is "\\.\DISPLAY2".
    ASSERT_TRUE(EnumDisplayDevicesA(nullptr, 1, &device, 0));
    EXPECT_STREQ(device.DeviceName, "\\\\.\\DISPLAY2");
    EXPECT_STREQ(device.DeviceString, "Second Adapter");
    EXPECT_EQ(device.StateFlags,
              DISPLAY_DEVICE_ATTACHED_TO_DESKTOP | DISPLAY_DEVICE_PRIMARY_DEVICE);
    // cb is left as the caller set it.
    EXPECT_EQ(device.cb, sizeof(device));

    ASSERT_TRUE(EnumDisplayDevicesA(nullptr, 2, &device, 0));
    // The detached adapter is still listed, with no state flags. Past the last adapter the call
    // fails.
    EXPECT_EQ(device.StateFlags, 0u);
    EXPECT_FALSE(EnumDisplayDevicesA(nullptr, 3, &device, 0));

    DISPLAY_DEVICEA monitor{};
    // A display name matches without regard to case, and the answer is its monitor. Each adapter
    // has a monitor only at index 0.
    ASSERT_TRUE(EnumDisplayDevicesA("\\\\.\\display2", 0, &monitor, 0));
    EXPECT_STREQ(monitor.DeviceString, "Wide Monitor");
    EXPECT_EQ(monitor.StateFlags, DISPLAY_DEVICE_ACTIVE | DISPLAY_DEVICE_ATTACHED);
    EXPECT_FALSE(EnumDisplayDevicesA("\\\\.\\DISPLAY2", 1, &monitor, 0));
    // DISPLAY3 is the adapter without a monitor.
    EXPECT_FALSE(EnumDisplayDevicesA("\\\\.\\DISPLAY3", 0, &monitor, 0));
    // Rejected: a zero number, one past the adapters, trailing characters and a name without the
    // "\\.\" prefix.
    for (const char* bad : {"\\\\.\\DISPLAY0", "\\\\.\\DISPLAY9", "\\\\.\\DISPLAY1x", "DISPLAY1"}) {
        EXPECT_FALSE(EnumDisplayDevicesA(bad, 0, &monitor, 0)) << bad;
    }
}

TEST_F(DisplayTest, EachMonitorHasItsOwnInterfaceName) {
    DISPLAY_DEVICEA first{};
    DISPLAY_DEVICEA second{};
    ASSERT_TRUE(EnumDisplayDevicesA("\\\\.\\DISPLAY1", 0, &first, 0));
    EXPECT_STREQ(first.DeviceID, "MONITOR\\Default_Monitor");  // the hardware id without the flag
    ASSERT_TRUE(EnumDisplayDevicesA("\\\\.\\DISPLAY1", 0, &first, EDD_GET_DEVICE_INTERFACE_NAME));
    ASSERT_TRUE(EnumDisplayDevicesA("\\\\.\\DISPLAY2", 0, &second, EDD_GET_DEVICE_INTERFACE_NAME));
    const std::string name = first.DeviceID;
    // With the flag, DeviceID becomes an interface path that starts "\\?\DISPLAY#" and holds the
    // braced id checked below.
    EXPECT_EQ(name.rfind("\\\\?\\DISPLAY#", 0), 0u) << name;
    EXPECT_NE(name.find("#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}"), std::string::npos) << name;
    EXPECT_NE(name, std::string(second.DeviceID));

    // A name the machine was given is the one reported.
    // Taken out of the optional before it is changed: g++ 12 at -O2 cannot follow the copy
    // through both optionals and calls the monitor's strings maybe uninitialised.
    const std::optional<DisplayAdapter> stored = displays().At(0);
    ASSERT_TRUE(stored.has_value() && stored->monitor.has_value());
    DisplayAdapter adapter = stored.value();
    adapter.monitor.value().interfaceName =
        "\\\\?\\DISPLAY#ABC1234#5&1&0&UID1#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}";
    // Replace writes the changed adapter back at index 0.
    ASSERT_TRUE(displays().Replace(0, adapter));
    ASSERT_TRUE(EnumDisplayDevicesA("\\\\.\\DISPLAY1", 0, &first, EDD_GET_DEVICE_INTERFACE_NAME));
    EXPECT_EQ(std::string(first.DeviceID), adapter.monitor.value().interfaceName);
}

TEST_F(DisplayTest, WideNamesMatchTheNarrowOnes) {
    DISPLAY_DEVICEW device{};
    device.cb = sizeof(device);
    ASSERT_TRUE(EnumDisplayDevicesW(nullptr, 0, &device, 0));
    EXPECT_EQ(std::u16string(device.DeviceName), u"\\\\.\\DISPLAY1");
    DEVMODEW mode{};
    mode.dmSize = sizeof(mode);
    ASSERT_TRUE(EnumDisplaySettingsW(device.DeviceName, ENUM_CURRENT_SETTINGS, &mode));
    EXPECT_EQ(mode.dmPelsWidth, 1920u);
    EXPECT_EQ(mode.dmSize, sizeof(mode));
}

TEST_F(DisplayTest, CurrentSettingsOfADisplayAndOfThePrimary) {
    DEVMODEA mode{};
    mode.dmSize = sizeof(mode);
    // A null device name means the primary, here the second adapter.
    ASSERT_TRUE(EnumDisplaySettingsExA(nullptr, ENUM_CURRENT_SETTINGS, &mode, EDS_RAWMODE));
    EXPECT_EQ(mode.dmPosition.x, 1920);
    EXPECT_EQ(mode.dmPosition.y, -120);
    EXPECT_EQ(mode.dmDisplayOrientation, DMDO_180);
    EXPECT_EQ(mode.dmPelsWidth, 1280u);
    EXPECT_EQ(mode.dmPelsHeight, 1024u);
    EXPECT_NE(mode.dmFields & DM_DISPLAYORIENTATION, 0u);

    // A quarter turn swaps the desktop's width and height.
    ASSERT_TRUE(displays().SetOrientation(1, DMDO_90));
    ASSERT_TRUE(EnumDisplaySettingsA("\\\\.\\DISPLAY2", ENUM_CURRENT_SETTINGS, &mode));
    EXPECT_EQ(mode.dmDisplayOrientation, DMDO_90);
    EXPECT_EQ(mode.dmPelsWidth, 1024u);
    EXPECT_EQ(mode.dmPelsHeight, 1280u);
    // Orientations run from DMDO_DEFAULT to DMDO_270, so 4 is refused.
    EXPECT_FALSE(displays().SetOrientation(1, 4));
}

TEST_F(DisplayTest, SettingsRefusedLeaveTheAdaptersError) {
    DEVMODEA mode{};
    SetLastError(0);
    EXPECT_FALSE(EnumDisplaySettingsA("\\\\.\\DISPLAY3", ENUM_CURRENT_SETTINGS, &mode));
    // The detached adapter's settingsError becomes the last error.
    EXPECT_EQ(GetLastError(), 1610u);
    // Mode index 5 and a null DEVMODE both fail.
    EXPECT_FALSE(EnumDisplaySettingsA("\\\\.\\DISPLAY1", 5, &mode));
    EXPECT_FALSE(EnumDisplaySettingsA("\\\\.\\DISPLAY1", ENUM_CURRENT_SETTINGS, nullptr));

    // With no adapters there is no primary and no device 0.
    displays().Clear();
    EXPECT_FALSE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode));
    DISPLAY_DEVICEA device{};
    EXPECT_FALSE(EnumDisplayDevicesA(nullptr, 0, &device, 0));
}

TEST(DisplayDefaults, AFreshMachineHasOnePrimaryDisplay) {
    Machine machine;
    MachineScope scope(machine);
    DisplayDevices& displays = machine.Component<DisplayDevices>();
    // A machine nobody has set up starts with one 1920-wide adapter at index 0, primary and
    // unturned.
    ASSERT_EQ(displays.Count(), 1u);
    EXPECT_EQ(displays.Primary(), 0u);
    DEVMODEA mode{};
    ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode));
    EXPECT_EQ(mode.dmPelsWidth, 1920u);
    EXPECT_EQ(mode.dmDisplayOrientation, DMDO_DEFAULT);
}

}  // namespace
}  // namespace platform
