// Device-interface notices through a window: a HID device plugged in and pulled out makes one
// WM_DEVICECHANGE per collection, sent from the notifier's thread and handled only while the
// window's thread takes its messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "memory_controller/memory_hid_device.h"
#include "platform/core/thread.h"
#include "platform/hid/hid_class.h"
#include "platform/hid/win32_hid.h"
#include "platform/pnp/pnp_manager.h"
#include "support/machine_test.h"
#include "window_test_support.h"

namespace platform::window::testing {
namespace {

struct Notice {
    WPARAM event;
    DWORD size;
    DWORD type;
    std::string guid;
    std::string name;
};

// Copies what a notice's lParam points at: it is valid during the call only.
class NoticeRecorder : public Recorder {
  public:
    NoticeRecorder() {
        answer = [this](HWND, UINT message, WPARAM wParam,
                        LPARAM lParam) -> std::optional<LRESULT> {
            if (message == WM_DEVICECHANGE) {
                const auto* record =
                    reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*>(lParam);
                const auto& g = record->dbcc_classguid;
                char guid[40];
                std::snprintf(guid, sizeof guid, "{%08x-%04x-%04x}", g.Data1, g.Data2, g.Data3);
                notices.push_back(Notice{wParam, record->dbcc_size, record->dbcc_devicetype, guid,
                                         record->dbcc_name});
            }
            return std::nullopt;
        };
    }
    std::vector<Notice> notices;
};

class DeviceNotification : public yol::testing::MachineTest {
  protected:
    HDEVNOTIFY Register(HWND window, DWORD flags = DEVICE_NOTIFY_WINDOW_HANDLE) {
        DEV_BROADCAST_DEVICEINTERFACE_A filter{};
        filter.dbcc_size = sizeof filter;
        filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        HidD_GetHidGuid(&filter.dbcc_classguid);
        return RegisterDeviceNotificationA(window, &filter, flags);
    }

    std::vector<std::string> HidPaths() {
        std::vector<std::string> paths;
        for (const auto& info :
             machine().Component<pnp::PnpManager>().Interfaces(hid::kHidInterfaceGuid)) {
            paths.push_back(info.path);
        }
        return paths;
    }

    static std::vector<std::string> NamesOf(const std::vector<Notice>& notices, WPARAM event) {
        std::vector<std::string> names;
        for (const auto& notice : notices) {
            if (notice.event == event) {
                names.push_back(notice.name);
            }
        }
        return names;
    }
};

TEST_F(DeviceNotification, AttachAndUnplugReachTheWindowOncePerCollectionWhileItPumps) {
    NoticeRecorder recorder;
    const HWND window = CreateRecordingWindow(recorder);
    ASSERT_NE(Register(window), nullptr);

    auto device = sim::MemoryHidDevice::Attach(machine());
    const auto paths = HidPaths();
    ASSERT_EQ(paths.size(), 2u);
    machine().Clock().RunUntilIdle();
    EXPECT_TRUE(recorder.notices.empty());  // the device started without the window's help

    PumpWaiting();
    ASSERT_EQ(recorder.notices.size(), 2u);
    EXPECT_EQ(NamesOf(recorder.notices, DBT_DEVICEARRIVAL), paths);
    for (const auto& notice : recorder.notices) {
        EXPECT_EQ(notice.type, DBT_DEVTYP_DEVICEINTERFACE);
        EXPECT_EQ(notice.size, 28 + notice.name.size() + 1);
        EXPECT_EQ(notice.guid, "{4d1e55b2-f16f-11cf}");
    }
    for (const auto& seen : recorder.Of(WM_DEVICECHANGE)) {
        EXPECT_EQ(seen.thread, GetCurrentThreadId());
    }

    device->Unplug();
    machine().Clock().RunUntilIdle();
    EXPECT_EQ(recorder.notices.size(), 2u);
    PumpWaiting();
    EXPECT_EQ(NamesOf(recorder.notices, DBT_DEVICEREMOVECOMPLETE), paths);
}

TEST_F(DeviceNotification, AWindowThatNeverPumpsHoldsUpNoOtherWindow) {
    NoticeRecorder idle;
    ASSERT_NE(Register(CreateRecordingWindow(idle)), nullptr);

    NoticeRecorder busy;
    Event ready(machine().Clock(), EventType::ManualReset);
    std::size_t seenByBusy = 0;
    Thread pumping("pumping", [&] {
        ASSERT_NE(Register(CreateRecordingWindow(busy)), nullptr);
        ready.Set();
        for (int round = 0; round < 5 && busy.notices.size() < 2; ++round) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 1000, QS_ALLINPUT);
            PumpWaiting();
        }
        seenByBusy = busy.notices.size();
    });
    ready.Wait();
    auto device = sim::MemoryHidDevice::Attach(machine());
    pumping.Join();
    EXPECT_EQ(seenByBusy, 2u);
    EXPECT_LT(machine().Clock().Now(), 1000u);
    EXPECT_TRUE(idle.notices.empty());
}

TEST_F(DeviceNotification, FiltersAndUnregistration) {
    NoticeRecorder otherClass;
    DEV_BROADCAST_DEVICEINTERFACE_A filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid.Data1 = 0x12345678;
    ASSERT_NE(RegisterDeviceNotificationA(CreateRecordingWindow(otherClass), &filter, 0), nullptr);

    NoticeRecorder everyClass;
    ASSERT_NE(Register(CreateRecordingWindow(everyClass), DEVICE_NOTIFY_ALL_INTERFACE_CLASSES),
              nullptr);

    NoticeRecorder unregistered;
    const HDEVNOTIFY gone = Register(CreateRecordingWindow(unregistered));
    ASSERT_TRUE(UnregisterDeviceNotification(gone));
    EXPECT_FALSE(UnregisterDeviceNotification(gone));

    auto device = sim::MemoryHidDevice::Attach(machine());
    machine().Clock().RunUntilIdle();
    PumpWaiting();
    EXPECT_TRUE(otherClass.notices.empty());
    EXPECT_EQ(everyClass.notices.size(), 2u);
    EXPECT_TRUE(unregistered.notices.empty());
}

TEST_F(DeviceNotification, RegistrationRefusesWhatItCannotServe) {
    NoticeRecorder recorder;
    const HWND window = CreateRecordingWindow(recorder);
    DEV_BROADCAST_DEVICEINTERFACE_A filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = 2;  // a volume
    EXPECT_EQ(RegisterDeviceNotificationA(window, &filter, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_size = 12;
    EXPECT_EQ(RegisterDeviceNotificationA(window, &filter, 0), nullptr);
    filter.dbcc_size = sizeof filter;
    EXPECT_EQ(RegisterDeviceNotificationA(reinterpret_cast<HWND>(0x4444), &filter, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(RegisterDeviceNotificationA(window, nullptr, 0), nullptr);
}

}  // namespace
}  // namespace platform::window::testing
