/*
 * Finds the HID collection a firmware download talks to: first by the updater report ID,
 * optionally falling back to the first device the update enumeration lists. After a restart it
 * repeats that lookup until the device reappears. Handles come back wrapped in UniqueDeviceHandle,
 * so an invalid one means nothing was opened.
 */
#include "devicelib/firmware/updater_device.h"

#include <array>

#include "devicelib/discovery/discovery_exports.h"
#include "devicelib/transport/debug_line.h"
#include "platform/core/win32_base.h"

namespace devicelib::firmware {
namespace {

constexpr std::uint8_t kUpdaterReportId = 0x30;
constexpr std::size_t kPathSlots = 64;
constexpr std::size_t kPathBytes = 260;
constexpr int kReopenAttempts = 8;
constexpr std::uint32_t kReopenPauseMs = 1000;

// Enumeration fills up to 64 local 260-byte path slots, and only the first listed path is opened.
// A failed enumeration, an empty list or a failed open all give an invalid handle.
UniqueDeviceHandle FirstServedCollection() {
    std::array<std::array<char, kPathBytes>, kPathSlots> storage{};
    std::array<char*, kPathSlots> paths{};
    for (std::size_t i = 0; i < kPathSlots; ++i) {
        paths[i] = storage[i].data();
    }
    std::uint32_t count = 0;
    if (!EnumDevice_HID_Update(paths.data(), &count) || count == 0) {
        return {};
    }
    YolDeviceHandle handle = UniqueDeviceHandle::Invalid();
    if (!OpenDevice_HID(paths[0], &handle, 0)) {
        return {};
    }
    return UniqueDeviceHandle(handle);
}

}  // namespace

UniqueDeviceHandle OpenUpdaterDevice(bool fallback) {
    UniqueDeviceHandle handle(OpenHidDeviceByReportId(nullptr, kUpdaterReportId, 0));
    if (!handle.Valid() && fallback) {
        handle = FirstServedCollection();
    }
    return handle;
}

UniqueDeviceHandle ReopenUpdaterDevice() {
    for (int attempt = 0; attempt < kReopenAttempts; ++attempt) {
        UniqueDeviceHandle handle = OpenUpdaterDevice(true);
        if (handle.Valid()) {
            return handle;
        }
        WriteDebugLine("open upgrade device handle error(while)...");
        platform::win32::Sleep(kReopenPauseMs);
    }
    WriteDebugLine("open upgrade device handle error...");
    return {};
}

}  // namespace devicelib::firmware
