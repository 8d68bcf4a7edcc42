// Device notification and the button-key reader end to end: a touchscreen plugged in and pulled
// out reaches the device-notify callback once per collection, only while the registering thread
// takes its messages; whiteboard keys of a fifth collection are posted to the button target.
#include <gtest/gtest.h>

#include "devicelib/readers/reader_exports.h"
#include "key_collection_device.h"
#include "readers_fixture.h"

namespace devicelib::readers::testing {
namespace {

constexpr UINT WM_BUTTON_INDEX = 40003;
constexpr char kProbeFailedLine[] =
    "GetReportIDWithDes...Use 0xAA open and SetMode error,use 0x36\n";
constexpr char kProbeAnsweredLine[] =
    "GetReportIDWithDes...Use 0xAA open and SetMode success,use 0x36\n";

class Notification : public ReadersTest {
  protected:
    std::vector<std::pair<std::uint32_t, std::string>> Notices() {
        std::lock_guard lock(seen_.mutex);
        return seen_.notices;
    }
    std::vector<std::string> NoticePaths(std::uint32_t event) {
        std::vector<std::string> paths;
        for (const auto& [what, path] : Notices()) {
            if (what == event) {
                paths.push_back(path);
            }
        }
        return paths;
    }
    std::vector<std::string> HidPaths() {
        std::vector<std::string> paths;
        for (const auto& item : machine_.Component<platform::pnp::PnpManager>().Interfaces(
                 platform::hid::kHidInterfaceGuid)) {
            paths.push_back(item.path);
        }
        return paths;
    }
    static std::vector<MSG> KeysOf(const std::vector<MSG>& messages) {
        std::vector<MSG> keys;
        for (const MSG& message : messages) {
            if (message.message == WM_BUTTON_INDEX) {
                keys.push_back(message);
            }
        }
        return keys;
    }
};

TEST_F(Notification, AttachAndUnplugCallBackOncePerCollectionOnlyWhileTheThreadPumps) {
    ASSERT_EQ(Yol_RegisterDeviceNotifyCallback(&OnNotice), 1);
    EXPECT_EQ(Yol_RegisterDeviceNotifyCallback(&OnNotice), 0);

    auto& device = Attach(sim::ControllerFamily::Model84);
    const auto paths = HidPaths();
    ASSERT_EQ(paths.size(), 4u);
    machine_.Clock().RunUntilIdle();
    EXPECT_TRUE(Notices().empty());

    PumpWaiting();
    EXPECT_EQ(NoticePaths(DBT_DEVICEARRIVAL), paths);
    for (DWORD thread : seen_.noticeThreads) {
        EXPECT_EQ(thread, GetCurrentThreadId());
    }

    device.Unplug();
    machine_.Clock().RunUntilIdle();
    EXPECT_EQ(Notices().size(), 4u);
    PumpWaiting();
    EXPECT_EQ(NoticePaths(DBT_DEVICEREMOVECOMPLETE), paths);

    EXPECT_EQ(Yol_UnRegisterDeviceNotifyCallback(), 1);
    EXPECT_EQ(Yol_UnRegisterDeviceNotifyCallback(), 0);
    device.PlugIn();
    machine_.Clock().RunUntilIdle();
    PumpWaiting();
    EXPECT_EQ(Notices().size(), 8u);

    // A new registration works again with the class left registered.
    ASSERT_EQ(Yol_RegisterDeviceNotifyCallback(&OnNotice), 1);
    device.Unplug();
    machine_.Clock().RunUntilIdle();
    PumpWaiting();
    EXPECT_EQ(Notices().size(), 12u);
    EXPECT_EQ(Yol_UnRegisterDeviceNotifyCallback(), 1);
}

TEST_F(Notification, TheButtonKeyReaderEndsAtOnceWithoutAFifthCollection) {
    Attach(sim::ControllerFamily::Model84);
    const HWND window = CreatePlainWindow();
    // The probe's commands take their time on the machine's clock; the reader ends after them.
    ASSERT_EQ(Yol_GetButtonIndex(window), 1);
    machine_.Clock().Sleep(1000);
    EXPECT_EQ(Lines(kProbeAnsweredLine), 1u);
    // The reader ended: the next call starts another.
    ASSERT_EQ(Yol_GetButtonIndex(window), 1);
    machine_.Clock().Sleep(1000);
    EXPECT_EQ(Lines(kProbeAnsweredLine), 2u);

    DestroyWindow(window);
    EXPECT_EQ(Yol_GetButtonIndex(window), 0);
    machine_.Clock().Sleep(1000);
    EXPECT_EQ(Lines(kProbeAnsweredLine), 2u);
}

TEST_F(Notification, KeysOfAFifthCollectionArePostedToTheLastTarget) {
    auto device = KeyCollectionDevice::Attach(machine_);
    const HWND first = CreatePlainWindow();
    ASSERT_EQ(Yol_GetButtonIndex(first), 1);
    machine_.Clock().RunUntilIdle();
    EXPECT_EQ(Lines(kProbeFailedLine), 1u);

    device->SendKeyReport({0x36, 2, 5, 0, 0, 0, 0, 0});
    machine_.Clock().RunUntilIdle();
    auto keys = KeysOf(PumpWaiting());
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].hwnd, first);
    EXPECT_EQ(keys[0].wParam, 2u + 256u * 5u);
    EXPECT_EQ(keys[0].lParam, 0);

    // A report whose byte 1 is 0 posts nothing.
    device->SendKeyReport({0x36, 0, 7, 0, 0, 0, 0, 0});
    machine_.Clock().RunUntilIdle();
    EXPECT_TRUE(KeysOf(PumpWaiting()).empty());

    // A later call retargets the one reader.
    const HWND second = CreatePlainWindow();
    ASSERT_EQ(Yol_GetButtonIndex(second), 1);
    device->SendKeyReport({0x36, 1, 0, 0, 0, 0, 0, 0});
    machine_.Clock().RunUntilIdle();
    keys = KeysOf(PumpWaiting());
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].hwnd, second);
    EXPECT_EQ(Lines(kProbeFailedLine), 1u);

    // With its window gone the reader ends within a slice; a new call starts a new one.
    DestroyWindow(first);
    DestroyWindow(second);
    machine_.Clock().Sleep(100);
    const HWND third = CreatePlainWindow();
    ASSERT_EQ(Yol_GetButtonIndex(third), 1);
    machine_.Clock().RunUntilIdle();
    EXPECT_EQ(Lines(kProbeFailedLine), 2u);

    // As a program ends it: the reader is gone before the machine's windows are.
    DestroyWindow(third);
    machine_.Clock().Sleep(100);
}

}  // namespace
}  // namespace devicelib::readers::testing
