// The button-key reader: whiteboard key reports of a touchscreen's fifth collection, posted to the
// window of the last Yol_GetButtonIndex call as WM_BUTTON_INDEX.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <memory>
#include <vector>

#include "devicelib/discovery/command_probe.h"
#include "devicelib/discovery/discovery_exports.h"
#include "devicelib/discovery/unique_device_handle.h"
#include "devicelib/readers/read_cycle.h"
#include "devicelib/readers/reader_exports.h"
#include "devicelib/readers/reader_state.h"
#include "devicelib/transport/debug_line.h"
#include "platform/window/win32_window.h"

namespace devicelib::readers {

using namespace platform::win32;

namespace {

constexpr UINT WM_BUTTON_INDEX = 40003;
constexpr std::size_t kPaths = 64;
constexpr std::size_t kPathLength = 260;
constexpr DWORD kKeyReadLength = 2048;

// Opens the first listed collection whose path names the fifth collection.
UniqueDeviceHandle OpenFifthCollection(std::uint8_t reportId) {
    std::vector<std::array<char, kPathLength>> storage(kPaths);
    std::array<char*, kPaths> paths{};
    for (std::size_t i = 0; i < kPaths; ++i) {
        paths[i] = storage[i].data();
    }
    std::uint32_t count = 0;
    if (!EnumDevice_HID(paths.data(), &count, reportId)) {
        return UniqueDeviceHandle();
    }
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(count, kPaths); ++i) {
        char* path = paths[i];
        path[kPathLength - 1] = '\0';
        for (char* c = path; *c != '\0'; ++c) {
            *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
        }
        if (std::strstr(path, "col05") == nullptr) {
            continue;
        }
        UniqueDeviceHandle handle(OpenCollection(path, GENERIC_READ | GENERIC_WRITE));
        if (handle.Valid()) {
            WriteDebugLineBounded(kPathLength + 2, "%s\n", path);
            return handle;
        }
    }
    return UniqueDeviceHandle();
}

// Reads key reports and posts them while the target window exists.
void PostKeys(ProcessReaders& readers, HANDLE device, ReadCycle& cycle,
              std::vector<std::uint8_t>& buffer) {
    auto targetExists = [&readers] { return IsWindow(readers.buttonTarget.load()) != FALSE; };
    while (targetExists()) {
        const auto bytes =
            cycle.Read(device, buffer.data(), kKeyReadLength, kKeyReadLength, targetExists, [] {});
        if (!bytes) {
            return;
        }
        const HWND target = readers.buttonTarget.load();
        if (IsWindow(target) == FALSE) {
            WriteDebugLine("Is't a existing windows\n");
            return;
        }
        if (*bytes >= 5 && buffer[1] != 0) {
            std::int32_t keys = 0;
            std::memcpy(&keys, buffer.data() + 1, sizeof keys);
            PostMessageA(target, WM_BUTTON_INDEX, static_cast<WPARAM>(static_cast<LPARAM>(keys)),
                         0);
        }
    }
}

// The reader has no stop of its own: it ends once the window of the last call is gone (checked
// every read slice, so it never spins), or at once without a fifth collection.
DWORD ButtonIndexThreadProc(LPVOID parameter) {
    const std::unique_ptr<std::shared_ptr<ProcessReaders>> share(
        static_cast<std::shared_ptr<ProcessReaders>*>(parameter));
    ProcessReaders& readers = **share;
    const std::uint8_t reportId = GetReportIDWithDes(0x36);
    UniqueDeviceHandle device = OpenFifthCollection(reportId);
    ReadCycle cycle;
    std::vector<std::uint8_t> buffer(kKeyReadLength);
    for (;;) {
        if (device.Valid() && cycle.Valid()) {
            PostKeys(readers, device.Get(), cycle, buffer);
        }
        // A call that retargeted the reader just as it was ending keeps it going.
        RegistrationLock lock(readers);
        if (!device.Valid() || !cycle.Valid() || IsWindow(readers.buttonTarget.load()) == FALSE) {
            readers.buttonReaderRunning = false;
            return 0;
        }
    }
}

}  // namespace

}  // namespace devicelib::readers

using namespace devicelib::readers;

std::int32_t Yol_GetButtonIndex(YolWindowHandle window) {
    if (IsWindow(window) == FALSE) {
        return 0;
    }
    auto share = ShareThisProcessReaders();
    ProcessReaders& readers = *share;
    RegistrationLock lock(readers);
    readers.buttonTarget = window;
    if (readers.buttonReaderRunning.exchange(true)) {
        return 1;  // the running reader posts to this window from now on
    }
    auto parameter = std::make_unique<std::shared_ptr<ProcessReaders>>(share);
    DWORD threadId = 0;
    const HANDLE thread =
        CreateThread(nullptr, 0, &ButtonIndexThreadProc, parameter.get(), 0, &threadId);
    if (thread == nullptr) {
        readers.buttonReaderRunning = false;
        return 0;
    }
    parameter.release();  // the thread owns it now
    CloseHandle(thread);
    return 1;
}
