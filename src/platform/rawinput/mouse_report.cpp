#include "platform/rawinput/mouse_report.h"

#include <algorithm>

#include "platform/rawinput/raw_input_types.h"

namespace platform::rawinput {
namespace {

constexpr std::uint16_t kButtonPage = 0x09;
constexpr std::uint32_t kUsageX = 0x00010030;
constexpr std::uint32_t kUsageY = 0x00010031;
constexpr std::uint32_t kButtonsKept = 3;
constexpr std::int32_t kAbsoluteSpan = 65535;

// The unsigned value of `size` bits at `bit`; false when they run past the data.
bool ReadBits(std::span<const std::uint8_t> data, std::uint32_t bit, std::uint32_t size,
              std::uint32_t& value) {
    if (size == 0 || size > 32 || std::uint64_t{bit} + size > std::uint64_t{data.size()} * 8) {
        return false;
    }
    value = 0;
    for (std::uint32_t i = 0; i < size; ++i) {
        const std::uint32_t at = bit + i;
        value |= static_cast<std::uint32_t>((data[at / 8] >> (at % 8)) & 1u) << i;
    }
    return true;
}

// The extended usage of the field's element `index`; 0 when it has none.
std::uint32_t UsageOf(const hid::Field& field, std::uint32_t index) {
    if (field.isRange) {
        const std::uint32_t usage = field.usageMin + index;
        return usage <= field.usageMax ? usage : 0;
    }
    if (field.usages.empty()) {
        return 0;
    }
    // Elements past the listed usages repeat the last one, as HID 1.11 says.
    return index < field.usages.size() ? field.usages[index] : field.usages.back();
}

std::uint32_t ExtendedUsage(const hid::Field& field, std::uint32_t usage) {
    return usage > 0xFFFF ? usage : (static_cast<std::uint32_t>(field.usagePage) << 16) | usage;
}

std::int32_t ScaleAbsolute(const hid::Field& field, std::uint32_t raw) {
    const std::int64_t low = field.logicalMin;
    const std::int64_t high = field.logicalMax;
    if (high <= low) {
        return static_cast<std::int32_t>(raw);
    }
    const std::int64_t value = std::clamp<std::int64_t>(raw, low, high);
    return static_cast<std::int32_t>((value - low) * kAbsoluteSpan / (high - low));
}

}  // namespace

MouseState ReadMouseReport(const hid::TopLevelCollection& collection, bool usesReportIds,
                           std::span<const std::uint8_t> report) {
    MouseState state;
    if (usesReportIds && report.empty()) {
        return state;
    }
    const std::uint8_t id = usesReportIds ? report[0] : 0;
    const std::span<const std::uint8_t> data = usesReportIds ? report.subspan(1) : report;
    for (const hid::Field& field : collection.fields) {
        if (field.kind != hid::ReportKind::Input || field.reportId != id || field.IsConstant()) {
            continue;
        }
        for (std::uint32_t i = 0; i < field.reportCount; ++i) {
            std::uint32_t raw = 0;
            if (!ReadBits(data, field.bitOffset + i * field.reportSize, field.reportSize, raw)) {
                break;
            }
            const std::uint32_t usage = ExtendedUsage(field, UsageOf(field, i));
            const std::uint32_t button = usage & 0xFFFF;
            if ((usage >> 16) == kButtonPage && button >= 1 && button <= kButtonsKept) {
                if (raw != 0) {
                    state.buttons |= 1u << (button - 1);
                }
            } else if (usage == kUsageX || usage == kUsageY) {
                const bool relative = (field.flags & hid::kFlagRelative) != 0;
                state.absolute = !relative;
                const std::int32_t value =
                    relative ? static_cast<std::int32_t>(raw) : ScaleAbsolute(field, raw);
                (usage == kUsageX ? state.x : state.y) = value;
            }
        }
    }
    return state;
}

std::uint16_t ButtonTransitions(std::uint32_t before, std::uint32_t after) {
    struct ButtonFlags {
        std::uint32_t bit;
        std::uint16_t down;
        std::uint16_t up;
    };
    constexpr ButtonFlags kButtons[] = {
        {1u, win32::RI_MOUSE_LEFT_BUTTON_DOWN, win32::RI_MOUSE_LEFT_BUTTON_UP},
        {2u, win32::RI_MOUSE_RIGHT_BUTTON_DOWN, win32::RI_MOUSE_RIGHT_BUTTON_UP},
        {4u, win32::RI_MOUSE_MIDDLE_BUTTON_DOWN, win32::RI_MOUSE_MIDDLE_BUTTON_UP},
    };
    std::uint16_t flags = 0;
    for (const ButtonFlags& b : kButtons) {
        const bool was = (before & b.bit) != 0;
        const bool is = (after & b.bit) != 0;
        if (is && !was) {
            flags |= b.down;
        } else if (was && !is) {
            flags |= b.up;
        }
    }
    return flags;
}

}  // namespace platform::rawinput
