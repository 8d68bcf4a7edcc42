// A machine with the USB driver installed, simulated controllers plugged in, collections opened
// as a program opens them, fingers played by the controller's scene player, and what the
// library's callbacks receive collected for the test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/win32_registry.h"
#include "platform/hid/hid_class.h"
#include "platform/hid/win32_hid.h"
#include "platform/pnp/pnp_manager.h"
#include "platform/window/win32_window.h"
#include "player/clocked_player.h"
#include "player/player_for_family.h"
#include "player/touch_script.h"
#include "support/device_rig.h"
#include "yol/reports.h"

namespace devicelib::readers::testing {

using namespace platform::win32;

inline constexpr std::uint16_t kDigitizerPage = 0x0D;
inline constexpr std::uint16_t kTouchScreenUsage = 0x04;
inline constexpr std::uint16_t kVendorPage = 0xFFF1;

// What the callbacks saw; the callbacks are plain functions, so they reach it through here.
struct Seen {
    std::mutex mutex;
    std::vector<yol::TouchRecord> touches;
    std::vector<DWORD> touchThreads;
    std::vector<std::pair<std::uint32_t, std::string>> notices;
    std::vector<DWORD> noticeThreads;

    std::vector<yol::TouchRecord> Touches() {
        std::lock_guard lock(mutex);
        return touches;
    }
    std::size_t TouchCount() {
        std::lock_guard lock(mutex);
        return touches.size();
    }
};

inline Seen* seen = nullptr;

inline void OnTouch(yol::TouchRecord* record) {
    std::lock_guard lock(seen->mutex);
    seen->touches.push_back(*record);
    seen->touchThreads.push_back(GetCurrentThreadId());
}

inline std::int32_t OnNotice(std::uint32_t event, void* broadcast) {
    const auto* record = static_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*>(broadcast);
    std::lock_guard lock(seen->mutex);
    seen->notices.emplace_back(event, record->dbcc_name);
    seen->noticeThreads.push_back(GetCurrentThreadId());
    return 1;
}

class ReadersTest : public ::testing::Test, protected yol::testing::DeviceRig {
  protected:
    explicit ReadersTest(platform::MachineOptions options = {}) : DeviceRig(std::move(options)) {
        seen = &seen_;
    }
    ~ReadersTest() override {
        for (HANDLE handle : handles_) {
            CloseHandle(handle);
        }
        UnplugAll();  // the removal notices still reach what was seen
        seen = nullptr;
    }

    HANDLE Open(std::uint16_t usagePage, std::uint16_t usage = 0) {
        const std::string path = PathOf(usagePage, usage);
        HANDLE handle = DeviceRig::Open(path);
        EXPECT_NE(handle, INVALID_HANDLE_VALUE) << path;
        handles_.push_back(handle);
        return handle;
    }
    HANDLE OpenTouch() { return Open(kDigitizerPage, kTouchScreenUsage); }
    HANDLE OpenVendor() { return Open(kVendorPage); }

    // A finger down at (xMm, yMm) for 100 ms, played over the machine's clock; returns once the
    // lift and the frames after it have passed.
    void HoldFinger(sim::SimUsbDevice& device, double xMm, double yMm) {
        const std::vector<sim::player::FingerStep> steps = {
            {0, 10, xMm, yMm, sim::player::FingerAction::Down},
            {0, 110, 0, 0, sim::player::FingerAction::Up},
        };
        auto script = sim::player::BuildTouchScript(steps);
        ASSERT_TRUE(script.ok) << script.error;
        sim::player::ClockedPlayer player(
            machine_, device.Controller(),
            sim::player::MakeScriptPlayer(device.Controller().Preset().family,
                                          std::move(script.script), 160));
        player.Join();
        machine_.Clock().Sleep(200);
    }

    void SetDevPath(const std::string& path) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                                  "SYSTEM\\CurrentControlSet\\Services\\YolUSB\\Parameters", 0,
                                  nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, "DevPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                       static_cast<DWORD>(path.size() + 1));
        RegCloseKey(key);
    }

    std::uint64_t Now() { return machine_.Clock().Now(); }
    std::size_t Lines(const std::string& line) { return machine_.DebugOutput().CountExact(line); }

    Seen seen_;
    std::vector<HANDLE> handles_;
};

// A window of the calling thread that only keeps what is posted to it.
inline HWND CreatePlainWindow() {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = &DefWindowProcA;
    windowClass.lpszClassName = "ReadersTestWindow";
    RegisterClassA(&windowClass);
    return CreateWindowExA(0, "ReadersTestWindow", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                           nullptr);
}

// Handles what is queued for the calling thread; the posted messages it took.
inline std::vector<MSG> PumpWaiting() {
    std::vector<MSG> taken;
    MSG message{};
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        taken.push_back(message);
        DispatchMessageA(&message);
    }
    return taken;
}

}  // namespace devicelib::readers::testing
