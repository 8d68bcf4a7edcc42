// The capabilities of a top-level collection as the user-mode HID face reports them.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/hid/report_descriptor.h"
#include "platform/hid/win32_hid.h"

namespace platform::win32 {

// What HidD_GetPreparsedData hands out: the collection's capabilities, worked out once.
struct HIDP_PREPARSED_DATA {
    static constexpr std::uint32_t kMagic = 0x50524550;  // "PREP"
    std::uint32_t magic = kMagic;
    HIDP_CAPS caps{};
    std::vector<HIDP_BUTTON_CAPS> buttons[3];
    std::vector<HIDP_VALUE_CAPS> values[3];
};

}  // namespace platform::win32

namespace platform::hid {

win32::HIDP_PREPARSED_DATA BuildPreparsedData(const TopLevelCollection& collection);

}  // namespace platform::hid
