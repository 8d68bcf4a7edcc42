// A machine with the USB driver installed, simulated touchscreens, and the control panel's code
// run as the program "YolCpl.exe" in the program folder, beside its language files.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devicelib/discovery/discovery_exports.h"
#include "devicelib/second_generation/yol_exports.h"
#include "platform/core/win32_registry.h"
#include "support/device_rig.h"
#include "yol/driver_config.h"

namespace controlpanel::testing {

using namespace platform::win32;

// Builds machine options with build 19045 for major version 10 and 7601 otherwise, so OnWindows(6,
// 1) gives 6.1.7601; the language defaults to 1033.
inline platform::MachineOptions OnWindows(std::uint32_t major, std::uint32_t minor,
                                          std::uint16_t language = 1033) {
    platform::MachineOptions options;
    options.version = {major, minor, major == 10 ? 19045u : 7601u};
    options.languageId = language;
    return options;
}

// The touchscreens as the library lists them on the current machine.
inline std::vector<std::string> ListedTouchscreens() {
    // Gives the library 64 path buffers of 260 characters through an array of pointers to them.
    std::vector<std::array<char, 260>> buffers(64);
    std::vector<char*> pointers;
    for (auto& buffer : buffers) {
        pointers.push_back(buffer.data());
    }
    std::uint32_t count = 0;
    Yol_EnumTouchScreen(pointers.data(), &count);
    std::vector<std::string> paths;
    // The copy stops at 64 even when the reported count is larger, so it never reads past the
    // buffers.
    for (std::uint32_t i = 0; i < count && i < 64; ++i) {
        paths.emplace_back(buffers[i].data());
    }
    return paths;
}

// The DeviceRig base is inherited protected, so tests derived from this class reach the machine
// and its devices while outside code cannot.
class PanelMachine : protected yol::testing::DeviceRig {
  protected:
    explicit PanelMachine(platform::MachineOptions options = OnWindows(10, 0))
        : DeviceRig(std::move(options)) {}

    std::vector<std::string> Touchscreens() { return ListedTouchscreens(); }

    // Opens, reads and closes the device; failures are recorded without stopping, and a zeroed
    // config comes back.
    yol::DriverConfig ReadBack(const std::string& path) {
        yol::DriverConfig config{};
        YolDeviceHandle handle = nullptr;
        EXPECT_NE(Yol_OpenTouchScreen(path.c_str(), &handle), 0);
        EXPECT_NE(Yol_GetDriverConfig(handle, &config), 0);
        Yol_CloseTouchScreen(handle);
        return config;
    }
    // The product serial number as the library reads it ("" when it cannot).
    std::string SerialOf(const std::string& path) {
        char text[64] = {};
        std::uint32_t length = 0;
        YolDeviceHandle handle = nullptr;
        if (Yol_OpenTouchScreen(path.c_str(), &handle) == 0) {
            return {};
        }
        // A read counts only when this call returns 0, unlike the open call, which succeeds on
        // nonzero; strnlen stops at 64 when the text has no terminating null.
        const bool read = Yol_GetProductSN(handle, text, &length) == 0;
        Yol_CloseTouchScreen(handle);
        return read ? std::string(text, strnlen(text, sizeof text)) : std::string();
    }
    void Write(const std::string& path, const yol::DriverConfig& config) {
        YolDeviceHandle handle = nullptr;
        // A failed open ends the helper here, so no set or close is attempted without a handle.
        ASSERT_NE(Yol_OpenTouchScreen(path.c_str(), &handle), 0);
        EXPECT_NE(Yol_SetDriverConfig(handle, config), 0);
        Yol_CloseTouchScreen(handle);
    }

    // A file below the machine's program folder ("Language\\1033.ini").
    void WriteProgramFile(const std::string& relative, const std::string& text) {
        // Turns the Windows-style separators into host ones, so "Language\\2052.ini" becomes
        // "Language/2052.ini" below the program folder.
        std::string host = relative;
        for (char& c : host) {
            c = c == '\\' ? '/' : c;
        }
        const auto path = machine_.Files().ProgramFolder() / host;
        std::filesystem::create_directories(path.parent_path());
        // Binary mode writes the bytes as given, without newline translation.
        std::ofstream(path, std::ios::binary) << text;
    }
    void InstallEnglishTexts() {
        std::filesystem::create_directories(machine_.Files().ProgramFolder() / "Language");
        // Copies the English texts from the build's language folder, replacing any file already
        // there.
        std::filesystem::copy_file(std::filesystem::path(YOL_LANGUAGE_DIR) / "1033.ini",
                                   machine_.Files().ProgramFolder() / "Language" / "1033.ini",
                                   std::filesystem::copy_options::overwrite_existing);
    }

    // Runs code as the control panel program and waits for it.
    void AsPanel(const std::function<void()>& code) {
        // The code is captured by reference; the program's exit code is always 0, whatever the
        // code does.
        auto program = machine_.StartProgram({"YolCpl.exe", {}}, [&code] {
            code();
            return 0;
        });
        // Blocks until the program ends; one still running after 10 seconds fails the test.
        ASSERT_EQ(program->Wait(10000), platform::WaitResult::Signaled);
    }

    // Creates the key when it is missing before storing the value.
    static void SetDword(HKEY root, const char* key, const char* name, DWORD value) {
        HKEY opened = nullptr;
        ASSERT_EQ(
            RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened, nullptr),
            ERROR_SUCCESS);
        RegSetValueExA(opened, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                       sizeof value);
        RegCloseKey(opened);
    }
    // Returns -1 when the key or value cannot be read; the 64-bit result keeps every DWORD apart
    // from that, so 0xFFFFFFFF reads back as 4294967295.
    static std::int64_t GetDword(HKEY root, const char* key, const char* name) {
        HKEY opened = nullptr;
        if (RegOpenKeyExA(root, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) {
            return -1;
        }
        DWORD value = 0;
        DWORD size = sizeof value;
        const bool read = RegQueryValueExA(opened, name, nullptr, nullptr,
                                           reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS;
        RegCloseKey(opened);
        return read ? static_cast<std::int64_t>(value) : -1;
    }
};

}  // namespace controlpanel::testing
