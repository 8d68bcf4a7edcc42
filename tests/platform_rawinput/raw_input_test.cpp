// Raw input through the whole stack: a simulated controller's frames, the USB driver's reports,
// the HID class's system reader, WM_INPUT and the raw input queries.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <algorithm>

#include "platform/desktop/win32_desktop.h"
#include "platform/hid/hid_class.h"
#include "platform/hid/win32_hid.h"
#include "platform/rawinput/win32_raw_input.h"
#include "platform/window/win32_window.h"
#include "support/device_rig.h"
#include "yol/driver_config.h"
#include "yol/reports.h"

namespace {

using namespace platform::win32;

struct Input {
    WPARAM wParam;
    std::vector<std::uint8_t> record;  // as GetRawInputData gives it
    std::string device;
};

std::vector<Input>* received = nullptr;

LRESULT InputProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INPUT && received != nullptr) {
        const auto handle = reinterpret_cast<HRAWINPUT>(lParam);
        UINT size = 0;
        EXPECT_EQ(GetRawInputData(handle, RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER)), 0u);
        Input input{wParam, std::vector<std::uint8_t>(size), {}};
        EXPECT_EQ(
            GetRawInputData(handle, RID_INPUT, input.record.data(), &size, sizeof(RAWINPUTHEADER)),
            size);
        RAWINPUTHEADER header{};
        std::memcpy(&header, input.record.data(), sizeof header);
        UINT chars = 0;
        GetRawInputDeviceInfoA(header.hDevice, RIDI_DEVICENAME, nullptr, &chars);
        std::string name(chars, '\0');
        if (GetRawInputDeviceInfoA(header.hDevice, RIDI_DEVICENAME, name.data(), &chars) == chars) {
            name.resize(chars - 1);
            input.device = name;
        }
        received->push_back(std::move(input));
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

platform::MachineOptions OnVersion(std::uint32_t major, std::uint32_t minor) {
    platform::MachineOptions options;
    options.version = {major, minor, 6002};
    return options;
}

class RawInputTest : public ::testing::Test, protected yol::testing::DeviceRig {
  protected:
    // Windows 7 and later read a touch screen's contact count and so switch it to touch work
    // mode; before, the driver reports a mouse.
    explicit RawInputTest(platform::MachineOptions options = {}) : DeviceRig(std::move(options)) {
        received = &inputs_;
        device_ = &Attach(sim::ControllerFamily::PointFrame);
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = &InputProc;
        windowClass.lpszClassName = "RawInputTest";
        RegisterClassA(&windowClass);
        window_ = CreateWindowExA(0, "RawInputTest", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                                  nullptr);
    }
    ~RawInputTest() override {
        UnplugAll();
        received = nullptr;
    }

    // Driver settings through the driver's own feature report (command 19).
    void SetMode(std::uint8_t mode) {
        yol::DriverConfig config = yol::DefaultDriverConfig();
        config.Mode = mode;
        std::uint8_t report[64] = {yol::kDriverFeatureId, 19};
        std::memcpy(report + 2, &config, sizeof config);
        HANDLE vendor =
            CreateFileA(PathOf(0xFFF1, 0x01).c_str(), GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(vendor, INVALID_HANDLE_VALUE);
        EXPECT_TRUE(HidD_SetFeature(vendor, report, sizeof report));
        CloseHandle(vendor);
    }

    bool Register(DWORD flags, HWND target) {
        const RAWINPUTDEVICE devices[] = {{0x01, 0x02, flags, target}, {0x0D, 0x04, flags, target}};
        return RegisterRawInputDevices(devices, 2, sizeof(RAWINPUTDEVICE)) != FALSE;
    }

    // A finger held for 400 ms, then lifted; the frames pass on the machine's clock.
    void Touch() {
        const sim::PointContact down{0, 16000, 16000, 100, true};
        const sim::PointContact up{0, 16000, 16000, 100, false};
        for (int i = 0; i < 40; ++i) {
            device_->Controller().PushPointFrame(std::span(&down, 1));
            machine_.Clock().Sleep(10);
        }
        for (int i = 0; i < 5; ++i) {
            device_->Controller().PushPointFrame(std::span(&up, 1));
            machine_.Clock().Sleep(10);
        }
        machine_.Clock().Sleep(500);
        MSG message{};
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageA(&message);
        }
    }

    sim::SimUsbDevice* device_ = nullptr;
    HWND window_ = nullptr;
    std::vector<Input> inputs_;
};

TEST_F(RawInputTest, TouchModeDeliversTheDigitizerReportsAsHidRecords) {
    ASSERT_TRUE(Register(RIDEV_INPUTSINK, window_));
    Touch();
    ASSERT_FALSE(inputs_.empty());
    const std::string touchPath = PathOf(0x0D, 0x04);
    std::vector<std::uint8_t> statuses;
    for (const Input& input : inputs_) {
        EXPECT_EQ(input.wParam, RIM_INPUTSINK);  // the program is not in the foreground
        RAWINPUT raw{};
        std::memcpy(&raw, input.record.data(), std::min(sizeof raw, input.record.size()));
        ASSERT_EQ(raw.header.dwType, RIM_TYPEHID);
        EXPECT_EQ(raw.header.dwSize, input.record.size());
        EXPECT_EQ(raw.data.hid.dwCount, 1u);
        ASSERT_EQ(raw.data.hid.dwSizeHid, sizeof(yol::TouchRecord));
        const std::uint8_t* bytes = input.record.data() + 24 + 8;
        EXPECT_EQ(bytes[0], yol::kTouchReportId);
        statuses.push_back(bytes[1]);
        EXPECT_EQ(input.device, touchPath);
    }
    EXPECT_EQ(statuses.front(), yol::TouchRecord::kTouching);
    EXPECT_EQ(statuses.back(), yol::TouchRecord::kLifted);
}

class RawInputBeforeWindows7Test : public RawInputTest {
  protected:
    RawInputBeforeWindows7Test() : RawInputTest(OnVersion(6, 0)) {}
};

TEST_F(RawInputBeforeWindows7Test, ClickModeDeliversButtonChangesOfTheMouseReports) {
    SetMode(0);
    ASSERT_TRUE(Register(RIDEV_INPUTSINK, window_));
    Touch();
    std::vector<USHORT> flags;
    for (const Input& input : inputs_) {
        RAWINPUT raw{};
        ASSERT_EQ(input.record.size(), sizeof raw);
        std::memcpy(&raw, input.record.data(), sizeof raw);
        ASSERT_EQ(raw.header.dwType, RIM_TYPEMOUSE);
        EXPECT_EQ(raw.data.mouse.usFlags, MOUSE_MOVE_ABSOLUTE);
        if (raw.data.mouse.usButtonFlags != 0) {
            flags.push_back(raw.data.mouse.usButtonFlags);
        }
        EXPECT_EQ(input.device, PathOf(0x01, 0x02));
    }
    EXPECT_EQ(flags, (std::vector<USHORT>{RI_MOUSE_LEFT_BUTTON_DOWN, RI_MOUSE_LEFT_BUTTON_UP}));
}

TEST_F(RawInputTest, TheDeviceListNamesEachCollectionByItsRecordsHandleAndAType) {
    UINT count = 0;
    ASSERT_EQ(GetRawInputDeviceList(nullptr, &count, sizeof(RAWINPUTDEVICELIST)), 0u);
    ASSERT_EQ(count, 4u);  // touch screen, configuration, mouse, vendor
    std::vector<RAWINPUTDEVICELIST> list(count);
    UINT tooFew = count - 1;
    EXPECT_EQ(GetRawInputDeviceList(list.data(), &tooFew, sizeof(RAWINPUTDEVICELIST)), UINT(-1));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(tooFew, count);
    EXPECT_EQ(GetRawInputDeviceList(list.data(), &count, 8), UINT(-1));
    ASSERT_EQ(GetRawInputDeviceList(list.data(), &count, sizeof(RAWINPUTDEVICELIST)), 4u);
    std::vector<std::string> names;
    int mice = 0;
    for (const RAWINPUTDEVICELIST& device : list) {
        char name[260] = {};
        UINT chars = sizeof name;
        ASSERT_NE(GetRawInputDeviceInfoA(device.hDevice, RIDI_DEVICENAME, name, &chars), UINT(-1));
        names.emplace_back(name);
        mice += device.dwType == RIM_TYPEMOUSE ? 1 : 0;
        if (names.back() == PathOf(0x01, 0x02)) {
            EXPECT_EQ(device.dwType, RIM_TYPEMOUSE);
        } else {
            EXPECT_EQ(device.dwType, RIM_TYPEHID);
        }
    }
    EXPECT_EQ(mice, 1);
    EXPECT_NE(std::find(names.begin(), names.end(), PathOf(0x0D, 0x04)), names.end());

    // A touch record carries the handle the list gave its collection.
    ASSERT_TRUE(Register(RIDEV_INPUTSINK, window_));
    Touch();
    ASSERT_FALSE(inputs_.empty());
    RAWINPUTHEADER header{};
    std::memcpy(&header, inputs_.front().record.data(), sizeof header);
    const auto touch = std::find(names.begin(), names.end(), PathOf(0x0D, 0x04)) - names.begin();
    EXPECT_EQ(header.hDevice, list[static_cast<std::size_t>(touch)].hDevice);

    device_->Unplug();
    EXPECT_EQ(GetRawInputDeviceList(nullptr, &count, sizeof(RAWINPUTDEVICELIST)), 0u);
    EXPECT_EQ(count, 0u);
}

TEST_F(RawInputTest, ADisabledTargetWindowStillGetsItsInput) {
    EnableWindow(window_, FALSE);
    ASSERT_TRUE(Register(RIDEV_INPUTSINK, window_));
    Touch();
    EXPECT_FALSE(inputs_.empty());
}

TEST_F(RawInputTest, TheDigitizerMetricsDescribeTheTouchScreens) {
    // The driver answers the system with the controller's contact count.
    EXPECT_EQ(GetSystemMetrics(SM_DIGITIZER), NID_INTEGRATED_TOUCH | NID_MULTI_INPUT | NID_READY);
    EXPECT_EQ(GetSystemMetrics(SM_MAXIMUMTOUCHES),
              device_->Controller().ScreenProperty().MaxPoints);
    EXPECT_GT(GetSystemMetrics(SM_MAXIMUMTOUCHES), 1);
    device_->Unplug();
    EXPECT_EQ(GetSystemMetrics(SM_DIGITIZER), 0);
    EXPECT_EQ(GetSystemMetrics(SM_MAXIMUMTOUCHES), 0);
}

TEST_F(RawInputBeforeWindows7Test, BeforeWindows7NoDigitizerIsReported) {
    EXPECT_EQ(GetSystemMetrics(SM_DIGITIZER), 0);
    EXPECT_EQ(GetSystemMetrics(SM_MAXIMUMTOUCHES), 0);
}

TEST_F(RawInputTest, WithoutInputSinkNothingComesWhileInTheBackground) {
    ASSERT_TRUE(Register(0, window_));
    Touch();
    EXPECT_TRUE(inputs_.empty());
    SetForegroundWindow(window_);
    Touch();
    ASSERT_FALSE(inputs_.empty());
    EXPECT_EQ(inputs_.front().wParam, RIM_INPUT);
}

TEST_F(RawInputTest, RemovedRegistrationStopsTheInput) {
    ASSERT_TRUE(Register(RIDEV_INPUTSINK, window_));
    ASSERT_TRUE(Register(RIDEV_REMOVE, nullptr));
    Touch();
    EXPECT_TRUE(inputs_.empty());
}

TEST_F(RawInputTest, BadRegistrationsChangeNothing) {
    RAWINPUTDEVICE device{0x0D, 0x04, RIDEV_INPUTSINK, nullptr};  // a sink needs its window
    EXPECT_FALSE(RegisterRawInputDevices(&device, 1, sizeof device));
    device = {0x0D, 0x04, RIDEV_REMOVE, window_};
    EXPECT_FALSE(RegisterRawInputDevices(&device, 1, sizeof device));
    device = {0, 0x04, 0, window_};
    EXPECT_FALSE(RegisterRawInputDevices(&device, 1, sizeof device));
    device = {0x0D, 0x04, 0x8000, window_};
    EXPECT_FALSE(RegisterRawInputDevices(&device, 1, sizeof device));
    device = {0x0D, 0x04, RIDEV_INPUTSINK, window_};
    EXPECT_FALSE(RegisterRawInputDevices(&device, 1, 8));

    // A window of another process is not a target this one may name.
    HWND foreign = nullptr;
    platform::Event made(machine_.Clock(), platform::EventType::ManualReset);
    auto other = machine_.StartProgram({"Other.exe", {}}, [&] {
        foreign = CreateWindowExA(0, "Nothing", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                                  nullptr);
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = &DefWindowProcA;
        windowClass.lpszClassName = "Foreign";
        RegisterClassA(&windowClass);
        foreign =
            CreateWindowExA(0, "Foreign", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        made.Set();
        MSG message{};
        while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        }
        return 0;
    });
    ASSERT_EQ(platform::WaitForSingle(made, 1000), platform::WaitResult::Signaled);
    device = {0x0D, 0x04, RIDEV_INPUTSINK, foreign};
    EXPECT_FALSE(RegisterRawInputDevices(&device, 1, sizeof device));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    PostMessageA(foreign, WM_QUIT, 0, 0);
    other->Wait(1000);

    Touch();
    EXPECT_TRUE(inputs_.empty());
}

TEST_F(RawInputTest, QueriesCheckTheirBuffersAndHandles) {
    ASSERT_TRUE(Register(RIDEV_INPUTSINK, window_));
    received = nullptr;  // keep the messages for the test itself
    Touch();
    machine_.Clock().Sleep(10);
    const sim::PointContact down{0, 100, 100, 100, true};
    device_->Controller().PushPointFrame(std::span(&down, 1));
    machine_.Clock().Sleep(50);
    MSG message{};
    ASSERT_TRUE(PeekMessageA(&message, nullptr, WM_INPUT, WM_INPUT, PM_REMOVE));
    const auto handle = reinterpret_cast<HRAWINPUT>(message.lParam);

    RAWINPUTHEADER header{};
    UINT size = sizeof header;
    EXPECT_EQ(GetRawInputData(handle, RID_HEADER, &header, &size, sizeof header), sizeof header);
    EXPECT_EQ(header.dwType, RIM_TYPEHID);
    std::uint8_t small[8];
    size = sizeof small;
    EXPECT_EQ(GetRawInputData(handle, RID_INPUT, small, &size, sizeof header), UINT(-1));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(size, header.dwSize);
    EXPECT_EQ(GetRawInputData(handle, RID_INPUT, small, &size, 16), UINT(-1));
    EXPECT_EQ(GetRawInputData(reinterpret_cast<HRAWINPUT>(std::uintptr_t{0x7FFFFFFF}), RID_INPUT,
                              nullptr, &size, sizeof header),
              UINT(-1));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    char name[8];
    UINT chars = sizeof name;
    EXPECT_EQ(GetRawInputDeviceInfoA(header.hDevice, RIDI_DEVICENAME, name, &chars), UINT(-1));
    EXPECT_EQ(chars, PathOf(0x0D, 0x04).size() + 1);
    EXPECT_EQ(GetRawInputDeviceInfoA(nullptr, RIDI_DEVICENAME, nullptr, &chars), UINT(-1));

    // A collection that left has no name any more.
    device_->Unplug();
    EXPECT_EQ(GetRawInputDeviceInfoA(header.hDevice, RIDI_DEVICENAME, nullptr, &chars), UINT(-1));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
