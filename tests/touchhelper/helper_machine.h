// A machine with the USB driver installed, simulated controllers, and the touch helper running
// as the program "YolSvc.exe" on its own thread with a plain window standing in for its dialog.
// Fingers are played by the controllers' scene players on the machine's clock; what the helper
// did is read from the machine: the sound log and the feature reports that reached the drivers.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/win32_registry.h"
#include "platform/hid/hid_class.h"
#include "platform/hid/win32_hid.h"
#include "platform/pnp/pnp_manager.h"
#include "platform/sound/sound_log.h"
#include "platform/window/win32_window.h"
#include "player/clocked_player.h"
#include "player/player_for_family.h"
#include "player/touch_script.h"
#include "support/device_rig.h"
#include "touchhelper/touch_helper.h"
#include "yol/driver_config.h"
#include "yol/driver_feature_report.h"
#include "yol/reports.h"

namespace touchhelper::testing {

using namespace platform::win32;

inline platform::MachineOptions OnWindows(std::uint32_t major, std::uint32_t minor,
                                          std::uint32_t build = 7601) {
    platform::MachineOptions options;
    options.version = {major, minor, build};
    return options;
}

class HelperMachine : public ::testing::Test, protected yol::testing::DeviceRig {
  protected:
    explicit HelperMachine(platform::MachineOptions options = OnWindows(10, 0, 19045))
        : DeviceRig(std::move(options)) {}
    ~HelperMachine() override { StopHelper(); }

    // A device whose own firmware keeps the settings: product 0x81, or the stand-in of a serial
    // touchscreen (the drivers' reports) for another product id.
    sim::FirmwareHidDevice& AttachFirmware(const yol::DriverConfig& settings,
                                           std::uint16_t productId = yol::kStandardProductId) {
        standard_ = &DeviceRig::AttachFirmware(productId);
        standard_->Controller().SetBlock(sim::BlockId::DriverConfig, settings);
        return *standard_;
    }

    // The path of a collection of a product with that usage page ("" when none).
    std::string PathOf(std::uint16_t productId, std::uint16_t usagePage) {
        char product[16];
        std::snprintf(product, sizeof product, "pid_%04x", productId);
        auto& hid = machine_.Component<platform::hid::HidClass>();
        for (const auto& item : machine_.Component<platform::pnp::PnpManager>().Interfaces(
                 platform::hid::kHidInterfaceGuid)) {
            const auto collection = hid.FindCollection(item.path);
            std::string lower = item.path;
            for (char& c : lower) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            if (collection && collection->Info().usagePage == usagePage &&
                lower.find(product) != std::string::npos) {
                return item.path;
            }
        }
        return {};
    }

    // The driver's settings of one USB product, written with the driver's command 19.
    void SetSettings(std::uint16_t productId, const yol::DriverConfig& settings) {
        std::uint8_t report[64] = {yol::kDriverFeatureId, yol::kDriverCmdSetConfig};
        std::memcpy(report + 2, &settings, sizeof settings);
        HANDLE vendor =
            CreateFileA(PathOf(productId, 0xFFF1).c_str(), GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(vendor, INVALID_HANDLE_VALUE);
        EXPECT_TRUE(HidD_SetFeature(vendor, report, sizeof report));
        CloseHandle(vendor);
    }

    // Runs the helper on a window of a new "YolSvc.exe" process; returns once it has started.
    void StartHelper(bool declaresCurrentSystem = false) {
        platform::Event started(machine_.Clock(), platform::EventType::ManualReset);
        helper_ =
            machine_.StartProgram({"YolSvc.exe", {}, declaresCurrentSystem}, [this, &started] {
                TouchHelper helper;
                WNDCLASSA windowClass{};
                windowClass.lpfnWndProc = &HelperProc;
                windowClass.lpszClassName = "HelperTestWindow";
                RegisterClassA(&windowClass);
                window_ = CreateWindowExA(0, "HelperTestWindow", "YolSvc", WS_VISIBLE, 10, 10, 200,
                                          100, nullptr, nullptr, nullptr, nullptr);
                SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&helper));
                started_ = helper.Start(window_);
                windows7_ = helper.State().windows7;
                started.Set();
                MSG message{};
                while (GetMessageA(&message, nullptr, 0, 0) > 0) {
                    DispatchMessageA(&message);
                }
                SetWindowLongPtrA(window_, GWLP_USERDATA, 0);
                return 0;
            });
        ASSERT_EQ(platform::WaitForSingle(started, 5000), platform::WaitResult::Signaled);
    }
    void StopHelper() {
        if (helper_ != nullptr) {
            PostMessageA(window_, WM_QUIT, 0, 0);
            helper_->Wait(5000);
            helper_ = nullptr;
        }
    }

    // One finger down at (xMm, yMm) for holdMs, then lifted; a second finger when asked.
    void Tap(sim::SimUsbDevice& device, bool secondFinger = false, std::uint32_t holdMs = 600) {
        std::vector<sim::player::FingerStep> steps = {
            {0, 10, 100, 100, sim::player::FingerAction::Down},
            {0, 10 + holdMs, 0, 0, sim::player::FingerAction::Up},
        };
        if (secondFinger) {
            steps.insert(steps.begin() + 1,
                         {{1, 60, 300, 200, sim::player::FingerAction::Down},
                          {1, holdMs - 40, 0, 0, sim::player::FingerAction::Up}});
        }
        auto script = sim::player::BuildTouchScript(steps);
        ASSERT_TRUE(script.ok) << script.error;
        sim::player::ClockedPlayer player(
            machine_, device.Controller(),
            sim::player::MakeScriptPlayer(device.Controller().Preset().family,
                                          std::move(script.script), holdMs + 60));
        player.Join();
        machine_.Clock().Sleep(300);
    }
    // A touch and its release on the 0x81 device. The first input of a device has the helper
    // read the device's settings, which takes a few command exchanges.
    void Tap(sim::FirmwareHidDevice& device) {
        Send(device, 7);
        Send(device, 7);
        Send(device, 6);
    }
    void Send(sim::FirmwareHidDevice& device, std::uint8_t status, std::uint8_t id = 0) {
        const sim::StandardContact contact{id, 1000, 1000, status};
        device.SendReport(sim::StandardTouchReport(std::span(&contact, 1)));
        machine_.Clock().Sleep(300);
    }
    // The drivers' forms: a TouchRecord, a mouse report.
    void SendRecord(sim::FirmwareHidDevice& device, std::uint8_t status) {
        const std::uint8_t record[12] = {0x30, status, 0, 0x10, 0x27, 0x10, 0x27, 0, 0, 0, 0, 1};
        device.SendReport(record);
        machine_.Clock().Sleep(300);
    }
    void SendMouse(sim::FirmwareHidDevice& device, std::uint8_t buttons) {
        const std::uint8_t report[6] = {0x10, buttons, 0x10, 0x27, 0x10, 0x27};
        device.SendReport(report);
        machine_.Clock().Sleep(300);
    }

    std::vector<platform::SoundEntry> Sounds() {
        return machine_.Component<platform::SoundLog>().Entries();
    }
    std::size_t Beeps() { return Sounds().size(); }

    // The orientation reports (0x55, 33) each product's driver received, in order.
    std::vector<int> OrientationsSentTo(std::uint16_t productId) {
        std::vector<int> orientations;
        for (const auto& device : machine_.Component<platform::hid::HidClass>().Devices()) {
            if (device->Attributes().productId != productId) {
                continue;
            }
            for (const auto& write : device->FeatureWrites()) {
                if (write.bytes.size() == 64 && write.bytes[0] == yol::kDriverFeatureId &&
                    write.bytes[1] == yol::kDriverCmdOrientation) {
                    orientations.push_back(write.bytes[2]);
                }
            }
        }
        return orientations;
    }

    static LRESULT HelperProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (auto* helper =
                reinterpret_cast<TouchHelper*>(GetWindowLongPtrA(window, GWLP_USERDATA))) {
            helper->OnMessage(message, wParam, lParam);
        }
        return DefWindowProcA(window, message, wParam, lParam);
    }

    sim::FirmwareHidDevice* standard_ = nullptr;
    std::shared_ptr<platform::Process> helper_;
    HWND window_ = nullptr;
    std::atomic<bool> started_{false};
    std::atomic<bool> windows7_{false};
};

inline yol::DriverConfig Settings(std::uint8_t mode, std::uint8_t beepMode,
                                  std::uint8_t beepType = 0) {
    yol::DriverConfig settings = yol::DefaultDriverConfig();
    settings.Mode = mode;
    settings.EnableBeep = 1;
    settings.BeepType = beepType;
    settings.BeepMode = beepMode;
    settings.BeepFrequency = 1500;
    settings.BeepDuration = 40;
    return settings;
}

}  // namespace touchhelper::testing
