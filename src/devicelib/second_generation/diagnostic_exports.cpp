// Key layout, bootloader version, sensor mask, screen status and spindle data.
#include <algorithm>
#include <array>
#include <cstdio>
#include <span>

#include "devicelib/catalogue/catalogue_access.h"
#include "devicelib/catalogue/catalogue_special.h"
#include "devicelib/catalogue/export_support.h"
#include "devicelib/catalogue/mode_bracket.h"
#include "devicelib/second_generation/boot_area_bracket.h"
#include "devicelib/second_generation/device_session.h"
#include "devicelib/second_generation/yol_exports.h"

namespace {

using namespace devicelib;
using namespace devicelib::second_generation;
using catalogue::AsBool;
using catalogue::Entry;

// Bytes in one packet of spindle data or threshold data.
constexpr std::size_t kPacketPayload = 58;
// Threshold reads take 1 to 5 packets, so at most 290 bytes.
constexpr std::uint32_t kMaxSpindlePackets = 5;

// Runs `access` in configuration mode; coordinate mode is sent afterwards even when entering
// failed.
template <class Access>
bool AlwaysLeaving(CommandChannel& device, Access&& access) {
    // Coordinate mode is sent even after a failed entry, for a controller that may have half
    // switched.
    if (!EnterConfigurationMode(device)) {
        LeaveConfigurationMode(device);
        return false;
    }
    const bool ok = access();
    LeaveConfigurationMode(device);
    return ok;
}

// "major.minor.build": byte 1, byte 0 and bytes 2-3 as plain decimal numbers.
void FormatBootloaderVersion(const std::array<std::uint8_t, 4>& version,
                             platform::win32::WCHAR* text, std::uint32_t capacity) {
    char narrow[32];
    // Bytes 2 and 3 are little-endian: {5, 1, 0x34, 0x12} gives 0x1234 = 4660.
    const unsigned build = static_cast<unsigned>(version[2] | version[3] << 8);
    // Minor is padded to two digits and build to four. The example gives "1.05.4660", and build 7
    // would print as 0007.
    const int written =
        std::snprintf(narrow, sizeof narrow, "%0d.%.02d.%.04d", version[1], version[0], build);
    const std::size_t length = written < 0 ? 0 : static_cast<std::size_t>(written);
    // One slot is kept for the terminator. Capacity 0 would wrap, which is why the caller excludes
    // it. With capacity 5 the text above becomes "1.05".
    const std::size_t count = std::min<std::size_t>(length, capacity - 1);
    for (std::size_t i = 0; i < count; ++i) {
        // Each ASCII character is widened one to one; no conversion is made.
        text[i] = static_cast<platform::win32::WCHAR>(narrow[i]);
    }
    text[count] = 0;
}

}  // namespace

std::int32_t Yol_GetKeyLayoutConfig(YolDeviceHandle handle, yol::KeyLayout* layout) {
    DeviceSession session(handle);
    // Returns 0 with no traffic; otherwise 1 or 0 from AsBool. The layout is written straight into
    // the caller's struct.
    if (layout == nullptr || !session.HasHandle()) {
        return 0;
    }
    auto& device = session.Channel();
    return AsBool(catalogue::InConfigurationMode(device, [&] {
        return catalogue::RunGet(device, Entry::GetKeyLayout, 0, {},
                                 catalogue::OutBytes(layout, sizeof *layout));
    }));
}

std::int32_t Yol_SetKeyLayoutConfig(YolDeviceHandle handle, const yol::KeyLayout* layout) {
    DeviceSession session(handle);
    if (layout == nullptr || !session.HasHandle()) {
        return 0;
    }
    auto& device = session.Channel();
    return AsBool(catalogue::InConfigurationMode(device, [&] {
        return catalogue::RunSet(device, Entry::SetKeyLayout, 0,
                                 catalogue::InBytes(layout, sizeof *layout));
    }));
}

std::int32_t Yol_GetBootLoaderSN(YolDeviceHandle handle, std::uint8_t* version4,
                                 platform::win32::WCHAR* text, std::uint32_t capacity) {
    DeviceSession session(handle);
    // Needs readable attributes naming a supported product, not only a handle.
    if (version4 == nullptr || !session.Supported()) {
        return 0;
    }
    auto& device = session.Channel();
    // A controller already in configuration mode answers too: the mode change is not waited on.
    (void)EnterConfigurationMode(device);
    std::array<std::uint8_t, 4> version{};
    // A 4-byte answer, read with no selector and no input.
    const bool ok = catalogue::RunGet(device, Entry::GetBootLoaderSn, 0, {}, version);
    LeaveConfigurationMode(device);
    if (!ok) {
        // On failure version4 and text are left as they were.
        return 0;
    }
    std::copy(version.begin(), version.end(), version4);
    // Text is optional; only the 4 raw bytes are required.
    if (text != nullptr && capacity != 0) {
        FormatBootloaderVersion(version, text, capacity);
    }
    return 1;
}

std::int32_t Yol_SetLedSensorStatus(YolDeviceHandle handle) {
    DeviceSession session(handle);
    if (!session.HasHandle()) {
        return 0;
    }
    auto& device = session.Channel();
    return AsBool(catalogue::InConfigurationMode(
        device, [&] { return catalogue::SetLedSensorStatus(device); }));
}

std::int32_t Yol_GetSensorMaskValue(YolDeviceHandle handle, std::uint8_t* out,
                                    std::uint8_t /*unused*/, std::uint8_t* length) {
    if (out == nullptr) {
        return 0;
    }
    yol::ScreenProperty property{};
    // Reads the screen property through its own session and configuration-mode bracket before any
    // mask traffic.
    if (Yol_GetScreenPhysicalParams(handle, &property) == 0) {
        return 0;
    }
    // The light counts are signed on the wire: a sum of 0 or less names no mask to read.
    const int lights = int{property.HorizontalLight} + int{property.VerticalLight};
    if (lights <= 0) {
        return 0;
    }
    // A second session on the same handle, for the mask read alone.
    DeviceSession session(handle);
    auto& device = session.Channel();
    return AsBool(AlwaysLeaving(device, [&] {
        // The caller must supply at least `lights` bytes at out; 30 plus 20 lights means 50 bytes.
        return catalogue::GetSensorMaskValue(
            device, lights, std::span(out, static_cast<std::size_t>(lights)), length);
    }));
}

std::int32_t Yol_GetScreenStatus(YolDeviceHandle handle, std::uint32_t* status) {
    DeviceSession session(handle);
    if (status == nullptr || !session.HasHandle()) {
        return 0;
    }
    auto& device = session.Channel();
    return AsBool(
        AlwaysLeaving(device, [&] { return catalogue::GetScreenStatus(device, status); }));
}

std::int32_t Yol_GetSpindleData(YolDeviceHandle handle, std::uint8_t* out58) {
    DeviceSession session(handle);
    if (out58 == nullptr || !session.HasHandle()) {
        return 0;
    }
    auto& device = session.Channel();
    return AsBool(catalogue::InConfigurationMode(device, [&] {
        // The caller's buffer must hold one 58-byte packet.
        return catalogue::GetSpindleData(device, std::span(out58, kPacketPayload));
    }));
}

std::int32_t Yol_GetSpindleThreshold(YolDeviceHandle handle, std::uint8_t* out,
                                     std::uint32_t packets) {
    DeviceSession session(handle);
    // packets must be 1 to 5; 0 or 6 is refused before any traffic.
    if (out == nullptr || packets == 0 || packets > kMaxSpindlePackets || !session.HasHandle()) {
        return 0;
    }
    auto& device = session.Channel();
    return AsBool(catalogue::InConfigurationMode(device, [&] {
        // out must hold packets times 58 bytes; 3 packets need 174.
        return catalogue::GetSpindleThreshold(device, std::span(out, packets * kPacketPayload),
                                              static_cast<int>(packets));
    }));
}
