// Rayminder installed and started through the service control manager on a fresh machine, with
// touchscreens plugged in and out through the USB driver and the HID class, on the virtual clock:
// its life as a service, the tablet service started again, its log file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "memory_controller/memory_hid_device.h"
#include "platform/window/win32_window.h"
#include "platform/window/window_manager.h"
#include "rayminder/rayminder.h"
#include "service_machine.h"
#include "usb/sim_usb_device.h"

namespace services::testing {
namespace {

using namespace platform::win32;

constexpr char kStamp[] = "2026/03/04 05:06 ";
constexpr std::size_t kStampLength = sizeof kStamp - 1;

class RayminderTest : public ServiceMachine {
  protected:
    RayminderTest() {
        tablet();  // installed, stopped
        Install(rayminder::kServiceName, rayminder::kImageName,
                [] { return rayminder::WinMain(nullptr, nullptr, nullptr, 0); });
    }
    // Started and past its first 6 s: the window serves device events.
    void StartAndSettle() {
        ASSERT_EQ(Start(rayminder::kServiceName), ERROR_SUCCESS);
        Sleep(6100);
    }

    void AttachTouchscreen() {
        Attach();
        machine().Clock().RunUntilIdle();
    }

    // The log's messages, without their time stamps (each checked on the way).
    std::vector<std::string> Messages() {
        std::vector<std::string> messages;
        for (const std::string& line : FileLines(rayminder::kLogFileName)) {
            // The machine boots at 05:06; a run of a few minutes stays within the hour.
            EXPECT_EQ(line.rfind("2026/03/04 05:", 0), 0u) << line;
            EXPECT_EQ(line[kStampLength - 1], ' ') << line;
            EXPECT_EQ(line.back(), '\r') << line;
            messages.push_back(line.substr(kStampLength, line.size() - kStampLength - 1));
        }
        return messages;
    }
    std::size_t Count(const std::string& message) {
        const auto messages = Messages();
        return static_cast<std::size_t>(std::count(messages.begin(), messages.end(), message));
    }

    std::shared_ptr<platform::window::Window> HiddenWindow() {
        auto* windows = machine().FindComponent<platform::window::WindowManager>();
        if (windows == nullptr) {
            return nullptr;
        }
        for (auto& window : windows->TopLevelWindows()) {
            if (window->title == "Rayminder") {
                return window;
            }
        }
        return nullptr;
    }
};

TEST_F(RayminderTest, RunsAfter100MsServesDevicesAfter6SAndEndsWhenStopped) {
    ASSERT_EQ(Start(rayminder::kServiceName), ERROR_SUCCESS);
    EXPECT_EQ(State(rayminder::kServiceName), SERVICE_START_PENDING);
    Sleep(99);
    EXPECT_EQ(State(rayminder::kServiceName), SERVICE_START_PENDING);
    Sleep(1);
    EXPECT_EQ(State(rayminder::kServiceName), SERVICE_RUNNING);
    Sleep(5999);
    EXPECT_EQ(HiddenWindow(), nullptr);
    Sleep(1);
    auto window = HiddenWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(IsWindowVisible(window->handle));
    EXPECT_EQ(window->Rect().right - window->Rect().left, 800);

    ASSERT_EQ(Stop(rayminder::kServiceName), ERROR_SUCCESS);
    auto process = manager().ProcessOf(rayminder::kServiceName);
    ASSERT_EQ(process->Wait(1000), platform::WaitResult::Signaled);
    EXPECT_EQ(process->ExitCode(), 0u);
    EXPECT_EQ(State(rayminder::kServiceName), SERVICE_STOPPED);

    const std::vector<std::string> expected{
        "Entry WinMain,********************************************",
        "Entry WinMain, entry StartServiceCtrlDispatcherW",
        "Entry ServiceMain, entry RegisterServiceCtrlHandlerW",
        "Entry ServiceMain, leave CreateWindow",
        "Entry ServiceMain, entry DoRegisterDeviceInterface",
        "Entry DoRegisterDeviceInterface, netry  RegisterDeviceNotification",
        "Entry DoRegisterDeviceInterface, leave RegisterDeviceNotification",
        "Entry ServiceMain, entry GetMessage",
        "Entry WinMain, leave StartServiceCtrlDispatcherW",
    };
    auto messages = Messages();
    ASSERT_GE(messages.size(), expected.size());
    messages.resize(expected.size());
    EXPECT_EQ(messages, expected);
}

TEST_F(RayminderTest, ATouchscreenArrivalStartsTheStoppedTabletServiceAtOnce) {
    StartAndSettle();
    AttachTouchscreen();
    EXPECT_EQ(tablet().Starts(), 1);
    EXPECT_EQ(State(platform::services::kTabletServiceName), SERVICE_START_PENDING);
    // The first status is the manager's own, with its wait hint of 2 s.
    Sleep(2500);
    EXPECT_EQ(State(platform::services::kTabletServiceName), SERVICE_RUNNING);
    EXPECT_EQ(Count("Entry SetServiceToRun, TabletInputService is STOPPED"), 1u);
    EXPECT_GE(Count("Entry SetServiceToRun, leave QueryServiceStatus"), 1u);
    // One call per collection of the device, all served.
    EXPECT_EQ(Count("Entry WinProc, entry SetServiceToRun"), 4u);
    EXPECT_EQ(Count("Entry WinProc, leave SetServiceToRun"), 4u);

    // Running: a second touchscreen changes nothing.
    AttachTouchscreen();
    Sleep(100);
    EXPECT_EQ(tablet().Starts(), 1);
    EXPECT_EQ(Count("Entry SetServiceToRun, TabletInputService is STOPPED"), 1u);
}

TEST_F(RayminderTest, ARemovalLooksAtTheTabletServiceOneSecondLater) {
    StartAndSettle();
    AttachTouchscreen();
    Sleep(2500);
    ASSERT_EQ(Stop(platform::services::kTabletServiceName), ERROR_SUCCESS);
    Sleep(100);
    ASSERT_EQ(State(platform::services::kTabletServiceName), SERVICE_STOPPED);

    // The interfaces go (and their notices leave) as the unplug begins; the driver's teardown
    // takes its own time after that.
    const auto unpluggedUs = machine().Clock().NowUs();
    devices_.back()->Unplug();
    machine().Clock().SleepUntilUs(unpluggedUs + 999000);
    machine().Clock().RunUntilIdle();
    EXPECT_EQ(tablet().Starts(), 1);
    machine().Clock().SleepUntilUs(unpluggedUs + 1000000);
    machine().Clock().RunUntilIdle();
    EXPECT_EQ(tablet().Starts(), 2);
}

TEST_F(RayminderTest, AnotherVendorOrAStartingTabletServiceIsLeftAlone) {
    StartAndSettle();
    auto other = sim::MemoryHidDevice::Attach(machine(), {0x1234, 0x89, 0x0100});
    Sleep(2000);
    EXPECT_EQ(tablet().Starts(), 0);
    EXPECT_EQ(Count("Entry WinProc, entry SetServiceToRun"), 0u);
    other->Unplug();
    Sleep(2000);
    EXPECT_EQ(Count("Entry WinProc, entry SetServiceToRun"), 0u);

    tablet().SetBehaviour({1000, 100, platform::services::TabletServiceBehaviour::Outcome::Hangs});
    ASSERT_EQ(Start(platform::services::kTabletServiceName), ERROR_SUCCESS);
    AttachTouchscreen();
    Sleep(100);
    EXPECT_EQ(tablet().Starts(), 1);
    EXPECT_EQ(Count("Entry WinProc, entry SetServiceToRun"), 4u);
    EXPECT_EQ(Count("Entry SetServiceToRun, TabletInputService is STOPPED"), 0u);
}

TEST_F(RayminderTest, AServiceThatNeverRunsEndsTheWaitAfter60Seconds) {
    tablet().SetBehaviour({1000, 0, platform::services::TabletServiceBehaviour::Outcome::Hangs});
    StartAndSettle();
    AttachTouchscreen();
    Sleep(59000);
    EXPECT_EQ(Count("Entry SetServiceToRun, TabletInputService not running after 60 s, no more "
                    "waiting"),
              0u);
    // A wait hint of 0 still pauses 100 ms between queries.
    EXPECT_LE(Count("Entry SetServiceToRun, leave QueryServiceStatus"), 600u);
    Sleep(1100);
    EXPECT_EQ(Count("Entry SetServiceToRun, TabletInputService not running after 60 s, no more "
                    "waiting"),
              1u);
    // The thread serves device events again: the other collections' notices were handled.
    EXPECT_EQ(Count("Entry WinProc, leave SetServiceToRun"), 4u);
}

TEST_F(RayminderTest, AServiceThatFallsBackToStoppedEndsTheWait) {
    tablet().SetBehaviour({500, 100, platform::services::TabletServiceBehaviour::Outcome::Fails});
    StartAndSettle();
    AttachTouchscreen();
    Sleep(10000);
    // Each notice finds it stopped again, starts it and sees it fail.
    EXPECT_EQ(tablet().Starts(), 4);
    EXPECT_EQ(Count("Entry SetServiceToRun, TabletInputService stopped again, no more waiting"),
              static_cast<std::size_t>(tablet().Starts()));
}

struct LogSizeCase {
    std::size_t size;
    bool startsAfresh;
};

class RayminderLogSize : public RayminderTest, public ::testing::WithParamInterface<LogSizeCase> {};

TEST_P(RayminderLogSize, AFileAbove3145728BytesStartsAfreshWithTheNextLine) {
    const auto file = ProgramFile(rayminder::kLogFileName);
    std::filesystem::create_directories(file.parent_path());
    {
        std::ofstream out(file, std::ios::binary);
        out << std::string(GetParam().size, 'x');
    }
    auto process = machine().CreateProcessRecord({rayminder::kImageName, {}});
    platform::MachineScope scope(machine(), process.get());
    rayminder::WriteDebugLog("Entry %s, entry", "Test");
    const std::size_t line = sizeof kStamp - 1 + std::strlen("Entry Test, entry\r\n");
    EXPECT_EQ(std::filesystem::file_size(file),
              GetParam().startsAfresh ? line : GetParam().size + line);
}

INSTANTIATE_TEST_SUITE_P(Sizes, RayminderLogSize,
                         ::testing::Values(LogSizeCase{3145728, false},
                                           LogSizeCase{3145729, true}));

// --- Bad input -------------------------------------------------------------------------------

class RayminderInput : public RayminderTest {
  protected:
    // A device-interface notice whose record says it holds `size` bytes of name.
    void Notify(const std::string& name, std::size_t size) {
        std::vector<std::uint64_t> storage(
            (sizeof(DEV_BROADCAST_DEVICEINTERFACE_A) + name.size() + 8) / 8 + 1);
        auto* record = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_A*>(storage.data());
        record->dbcc_size = static_cast<DWORD>(28 + size);
        record->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        std::memcpy(record->dbcc_name, name.c_str(), name.size() + 1);
        rayminder::WinProc(nullptr, WM_DEVICECHANGE, DBT_DEVICEARRIVAL,
                           reinterpret_cast<LPARAM>(record));
    }
};

TEST_F(RayminderInput, OnlyTheFirst259CharactersOfTheNameWithinItsRecordAreRead) {
    const std::string cut = std::string(255, 'a') + "vid_7c19";  // the tag straddles the cut
    Notify(cut, cut.size() + 1);
    const std::string shortRecord = "\\\\?\\hid#vid_7c19";
    Notify(shortRecord, 8);  // the record ends before the tag
    EXPECT_EQ(tablet().Starts(), 0);

    const std::string fits = std::string(251, 'a') + "vid_7c19" + std::string(40, 'b');
    Notify(fits, fits.size() + 1);
    EXPECT_EQ(tablet().Starts(), 1);
}

TEST_F(RayminderInput, AModuleFolderWithoutRoomForTheFileNameWritesNoLog) {
    for (const std::size_t length : {200u, 228u}) {
        const auto folder = machine().Files().ProgramFolder() / std::string(length, 'f');
        std::filesystem::create_directories(folder);
        auto process = machine().CreateProcessRecord({"R.exe", folder});
        {
            platform::MachineScope scope(machine(), process.get());
            rayminder::WriteDebugLog("Entry %s, entry", "Test");
        }
        // "C:\Program Files\Yol\" is 21 characters, the folder's backslash one more.
        const bool fits = 21 + length + 1 + std::strlen(rayminder::kLogFileName) <= 259;
        EXPECT_EQ(std::filesystem::exists(folder / rayminder::kLogFileName), fits) << length;
    }
}

TEST_F(RayminderInput, ALineIsCutTo1023CharactersWithItsLineEnd) {
    auto process = machine().CreateProcessRecord({"R.exe", {}});
    platform::MachineScope scope(machine(), process.get());
    const std::string longText(2000, 'm');
    rayminder::WriteDebugLog("%s", longText.c_str());
    std::ifstream in(ProgramFile(rayminder::kLogFileName), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 1023u);
    EXPECT_EQ(bytes.substr(0, sizeof kStamp - 1), kStamp);
    EXPECT_EQ(bytes.substr(1021), "\r\n");
}

}  // namespace
}  // namespace services::testing
