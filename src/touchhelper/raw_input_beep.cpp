/*
 * Handles one WM_INPUT. ReadRecord copies the raw record into a fixed buffer, and
 * ProductIdOfDevice names the sender's product. The cached settings are reloaded when that product
 * differs from the one followed. With beeping on, the legacy product, serial mouse screens, a
 * cleared Windows 7 flag or a mode other than touch take the mouse path, which beeps on button
 * flags. Otherwise the first HID report goes to the digitizer rules. Any failed step returns with
 * no beep.
 */
#include "touchhelper/raw_input_beep.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <span>

#include "platform/rawinput/win32_raw_input.h"
#include "touchhelper/beep_rules.h"
#include "touchhelper/beep_sound.h"
#include "touchhelper/serial_screen_type.h"
#include "touchhelper/touchscreen_list.h"
#include "yol/product_ids.h"

namespace touchhelper {
namespace {

using namespace platform::win32;

using yol::kLegacyProductId;
constexpr std::uint8_t kTouchMode = 2;
// Marks where the HID report bytes start in a record: after the header and RAWHID's size and count
// fields.
constexpr std::size_t kHidBytesAt = sizeof(RAWINPUTHEADER) + offsetof(RAWHID, bRawData);

struct RawRecord {
    std::array<std::uint8_t, kMaxRawInputBytes> bytes{};
    UINT size = 0;
    RAWINPUTHEADER header{};
};

// Makes two calls: the first only asks for the size, the second copies. A record smaller than a
// header or larger than the buffer is dropped.
std::optional<RawRecord> ReadRecord(LPARAM rawInput) {
    const auto handle = reinterpret_cast<HRAWINPUT>(rawInput);
    RawRecord record;
    UINT needed = 0;
    if (GetRawInputData(handle, RID_INPUT, nullptr, &needed, sizeof(RAWINPUTHEADER)) != 0 ||
        needed < sizeof(RAWINPUTHEADER) || needed > record.bytes.size()) {
        return std::nullopt;
    }
    record.size = needed;
    if (GetRawInputData(handle, RID_INPUT, record.bytes.data(), &record.size,
                        sizeof(RAWINPUTHEADER)) != needed) {
        return std::nullopt;
    }
    std::memcpy(&record.header, record.bytes.data(), sizeof record.header);
    return record;
}

std::optional<std::uint16_t> ProductIdOfDevice(HANDLE device) {
    std::array<char, kPathBytes> name{};
    UINT chars = static_cast<UINT>(name.size());
    const UINT copied = GetRawInputDeviceInfoA(device, RIDI_DEVICENAME, name.data(), &chars);
    if (copied == static_cast<UINT>(-1) || copied == 0) {
        return std::nullopt;  // unknown, gone, or a name longer than a path may be
    }
    // Forcing the last byte to zero makes the name handed on always end inside the buffer.
    name.back() = '\0';
    return ProductIdOfPath(name.data());
}

std::uint16_t MouseButtonFlags(const RawRecord& record) {
    RAWMOUSE mouse{};
    // A record too short to hold a RAWMOUSE gives no button flags, so it cannot beep.
    if (record.size < sizeof(RAWINPUTHEADER) + sizeof mouse) {
        return 0;
    }
    std::memcpy(&mouse, record.bytes.data() + sizeof(RAWINPUTHEADER), sizeof mouse);
    return mouse.usButtonFlags;
}

// The first report of a HID record, within what was read.
std::span<const std::uint8_t> FirstHidReport(const RawRecord& record) {
    if (record.size < kHidBytesAt) {
        return {};
    }
    DWORD reportSize = 0;
    DWORD count = 0;
    std::memcpy(&reportSize, record.bytes.data() + sizeof(RAWINPUTHEADER), sizeof reportSize);
    std::memcpy(&count, record.bytes.data() + sizeof(RAWINPUTHEADER) + sizeof reportSize,
                sizeof count);
    if (count == 0) {
        return {};
    }
    // Clips the span to the bytes actually read; for example, reportSize 64 with only 40 bytes
    // after kHidBytesAt yields 40 bytes.
    const std::size_t available = record.size - kHidBytesAt;
    return std::span(record.bytes.data() + kHidBytesAt,
                     std::min<std::size_t>(reportSize, available));
}

void MousePath(HelperState& state, const RawRecord& record) {
    if (record.header.dwType == RIM_TYPEMOUSE &&
        BeepOnMouseInput(state, MouseButtonFlags(record))) {
        PlayBeep(state.settings);
    }
}

}  // namespace

void OnRawInput(HelperState& state, LPARAM rawInput) {
    const std::optional<RawRecord> record = ReadRecord(rawInput);
    if (!record) {
        return;
    }
    const std::optional<std::uint16_t> productId = ProductIdOfDevice(record->header.hDevice);
    if (!productId) {
        return;
    }
    // Settings follow the product of the latest input, so a different product reloads them before
    // the beep check reads them.
    if (*productId != state.followedProductId) {
        LoadDriverConfig(state, *productId);
    }
    if (state.settings.EnableBeep == 0) {
        return;
    }
    if (*productId == kLegacyProductId || IsSerialMouseScreen(*productId) || !state.windows7 ||
        state.settings.Mode != kTouchMode) {
        MousePath(state, *record);
        return;
    }
    if (record->header.dwType == RIM_TYPEHID &&
        BeepOnHidReport(state, *productId, FirstHidReport(*record))) {
        PlayBeep(state.settings);
    }
}

}  // namespace touchhelper
