// Beeps on touch through the whole stack: simulated controllers, the USB driver (or the 0x81
// device's own firmware), the HID class's system reader, raw input, the device access library and
// the helper, on the machine's clock.
#include <filesystem>
#include <fstream>

#include "devicelib/discovery/discovery_exports.h"
#include "devicelib/second_generation/yol_exports.h"
#include "helper_machine.h"

namespace touchhelper::testing {
namespace {

using Family = sim::ControllerFamily;
using platform::SoundEntry;

struct BeepCase {
    const char* name;
    platform::WindowsVersion version;
    Family family;
    std::uint16_t productId;
    std::uint8_t mode;
    std::uint8_t beepMode;
    std::size_t beeps;  // for one tap
};

class BeepTable : public HelperMachine, public ::testing::WithParamInterface<BeepCase> {
  protected:
    BeepTable()
        : HelperMachine(OnWindows(GetParam().version.major, GetParam().version.minor,
                                  GetParam().version.build)) {}
};

TEST_P(BeepTable, OneTap) {
    const BeepCase c = GetParam();
    auto& device = Attach(c.family, c.productId);
    const std::uint16_t productId = device.Controller().ProductId();
    SetSettings(c.productId != 0 ? c.productId : productId, Settings(c.mode, c.beepMode));
    StartHelper();
    Tap(device);
    const auto sounds = Sounds();
    EXPECT_EQ(sounds.size(), c.beeps);
    for (const SoundEntry& sound : sounds) {
        EXPECT_EQ(sound.kind, SoundEntry::Kind::Beep);
        EXPECT_EQ(sound.frequency, 1500u);
        EXPECT_EQ(sound.durationMs, 40u);
        EXPECT_EQ(sound.processId, helper_->Id());
    }
}

constexpr platform::WindowsVersion kVista{6, 0, 6002};
constexpr platform::WindowsVersion kWindows7{6, 1, 7601};
constexpr platform::WindowsVersion kWindows10{10, 0, 19045};

// From Windows 7 on the system switches a touch screen to touch reports, so only touch mode
// (Mode 2) beeps there; before, the driver reports a mouse and every Mode beeps on its buttons.
// Windows 10 is told as 6.2 to the helper, which has no manifest naming it.
INSTANTIATE_TEST_SUITE_P(
    Table, BeepTable,
    ::testing::Values(
        BeepCase{"Win10_80_Touch_OnTouch", kWindows10, Family::PointFrame, 0, 2, 0, 1},
        BeepCase{"Win10_80_Touch_OnRelease", kWindows10, Family::PointFrame, 0, 2, 1, 1},
        BeepCase{"Win10_80_Touch_Both", kWindows10, Family::PointFrame, 0, 2, 2, 2},
        BeepCase{"Win10_84_Touch_OnTouch", kWindows10, Family::Model84, 0, 2, 0, 1},
        BeepCase{"Win10_84_Touch_Both", kWindows10, Family::Model84, 0, 2, 2, 2},
        BeepCase{"Win7_84_Touch_OnRelease", kWindows7, Family::Model84, 0, 2, 1, 1},
        BeepCase{"Win10_80_Click_NoMouseReports", kWindows10, Family::PointFrame, 0, 0, 0, 0},
        BeepCase{"Win10_Legacy_TakesMouseOnly", kWindows10, Family::Legacy, 0, 2, 0, 0},
        BeepCase{"Vista_80_Click_OnTouch", kVista, Family::PointFrame, 0, 0, 0, 1},
        BeepCase{"Vista_80_Click_OnRelease", kVista, Family::PointFrame, 0, 0, 1, 1},
        BeepCase{"Vista_80_Click_Both", kVista, Family::PointFrame, 0, 0, 2, 2},
        BeepCase{"Vista_84_Touch_Both", kVista, Family::Model84, 0, 2, 2, 2},
        BeepCase{"Vista_Legacy_Click_Both", kVista, Family::Legacy, 0, 1, 2, 2}),
    [](const auto& info) { return std::string(info.param.name); });

class BeepTest : public HelperMachine {};

TEST_F(BeepTest, SecondFingerDoesNotBeep) {
    auto& device = Attach(Family::PointFrame);
    SetSettings(0x80, Settings(2, 0));
    StartHelper();
    Tap(device, true);
    EXPECT_EQ(Beeps(), 1u);
}

TEST_F(BeepTest, BeepOffMakesNoSound) {
    auto& device = Attach(Family::PointFrame);
    auto settings = Settings(2, 2);
    settings.EnableBeep = 0;
    SetSettings(0x80, settings);
    StartHelper();
    Tap(device);
    EXPECT_EQ(Beeps(), 0u);
}

TEST_F(BeepTest, LongBeepsAreCutAndRefusedFrequenciesIgnored) {
    auto& device = Attach(Family::PointFrame);
    auto settings = Settings(2, 0);
    settings.BeepDuration = 60000;  // would hold the helper's only thread for a minute
    SetSettings(0x80, settings);
    StartHelper();
    Tap(device);
    auto sounds = Sounds();
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].durationMs, 1000u);

    settings.BeepFrequency = 20;
    SetSettings(0x80, settings);
    PostMessageA(HWND_BROADCAST, RegisterWindowMessageA("DriverConfigChanged"), 0, 0);
    machine_.Clock().Sleep(100);
    Tap(device);
    EXPECT_EQ(Beeps(), 1u);
}

TEST_F(BeepTest, SoundCardBeepPlaysTheFileBesideTheProgram) {
    auto& device = Attach(Family::PointFrame);
    SetSettings(0x80, Settings(2, 0, 1));
    StartHelper();
    Tap(device);
    EXPECT_EQ(Beeps(), 0u);  // no "beep.wav" in reach

    // A mono 8 kHz 8-bit sound of 100 ms.
    std::vector<std::uint8_t> wave = {'R', 'I', 'F',  'F',  0x44, 3,   0,    0,    'W', 'A', 'V',
                                      'E', 'f', 'm',  't',  ' ',  16,  0,    0,    0,   1,   0,
                                      1,   0,   0x40, 0x1F, 0,    0,   0x40, 0x1F, 0,   0,   1,
                                      0,   8,   0,    'd',  'a',  't', 'a',  0x20, 3,   0,   0};
    wave.resize(wave.size() + 800, 0x80);
    std::ofstream(machine_.Files().ProgramFolder() / "beep.wav", std::ios::binary)
        .write(reinterpret_cast<const char*>(wave.data()),
               static_cast<std::streamsize>(wave.size()));
    Tap(device);
    const auto sounds = Sounds();
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].kind, SoundEntry::Kind::File);
    EXPECT_EQ(sounds[0].file, "C:\\Program Files\\Yol\\beep.wav");
    EXPECT_TRUE(sounds[0].async);
}

TEST_F(BeepTest, SettingsBroadcastChangesTheNextTouch) {
    auto& device = Attach(Family::PointFrame);
    SetSettings(0x80, Settings(2, 1));
    StartHelper();
    Tap(device);
    ASSERT_EQ(Beeps(), 1u);

    // A control panel changes BeepMode through the library and tells every program.
    char storage[64][260] = {};
    char* paths[64];
    for (int i = 0; i < 64; ++i) {
        paths[i] = storage[i];
    }
    std::uint32_t count = 0;
    ASSERT_EQ(Yol_EnumTouchScreen(paths, &count), 1);
    ASSERT_EQ(count, 1u);
    YolDeviceHandle handle = nullptr;
    ASSERT_EQ(Yol_OpenTouchScreen(paths[0], &handle), 1);
    yol::DriverConfig settings{};
    ASSERT_EQ(Yol_GetDriverConfig(handle, &settings), 1);
    settings.BeepMode = 2;
    ASSERT_EQ(Yol_SetDriverConfig(handle, settings), 1);
    Yol_CloseTouchScreen(handle);
    Tap(device);
    EXPECT_EQ(Beeps(), 2u);  // not told yet: still on release only

    PostMessageA(HWND_BROADCAST, RegisterWindowMessageA("DriverConfigChanged"), 0, 0);
    machine_.Clock().Sleep(100);
    Tap(device);
    EXPECT_EQ(Beeps(), 4u);  // touch and release
}

// Until the serial driver stands, a device with the serial product id that makes the drivers'
// reports, and the serial driver's setting, stand in for a serial touchscreen.
TEST_F(BeepTest, SerialMouseScreenTakesMouseInputOnly) {
    auto& device = AttachFirmware(Settings(2, 0), 0x82);
    StartHelper();
    SendRecord(device, 7);
    SendRecord(device, 6);
    SendMouse(device, 1);
    SendMouse(device, 0);
    ASSERT_EQ(Beeps(), 1u);  // a touch screen in touch mode: its touch reports beep

    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                              "SYSTEM\\CurrentControlSet\\Services\\YolSer\\Parameters\\"
                              "DriverParameters",
                              0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD mouse = 1;
    RegSetValueExA(key, "SCREENTYPE", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&mouse),
                   sizeof mouse);
    RegCloseKey(key);
    SendRecord(device, 7);
    SendRecord(device, 6);
    EXPECT_EQ(Beeps(), 1u);  // a mouse screen: touch reports are not its input
    SendMouse(device, 1);
    SendMouse(device, 0);
    EXPECT_EQ(Beeps(), 2u);
}

class StandardBeepTest : public HelperMachine {
  protected:
    StandardBeepTest() : HelperMachine(OnWindows(6, 1)) {}
};

TEST_F(StandardBeepTest, TheFortySevenByteReportBeepsByItsFirstContact) {
    auto& device = AttachFirmware(Settings(2, 2));
    StartHelper();
    Tap(device);
    EXPECT_EQ(Beeps(), 2u);
    Send(device, 7, 1);  // a contact record of another id in the first place still counts
    EXPECT_EQ(Beeps(), 3u);
}

TEST_F(StandardBeepTest, AReleaseFirstAfterTheStartIsSilent) {
    auto& device = AttachFirmware(Settings(2, 2));
    StartHelper();
    Send(device, 6);
    Send(device, 6);
    EXPECT_EQ(Beeps(), 0u);
    Tap(device);
    EXPECT_EQ(Beeps(), 2u);
}

TEST_F(StandardBeepTest, ClickModesTakeMouseInputTheDeviceDoesNotHave) {
    auto& device = AttachFirmware(Settings(0, 0));
    StartHelper();
    Tap(device);
    EXPECT_EQ(Beeps(), 0u);
}

}  // namespace
}  // namespace touchhelper::testing
