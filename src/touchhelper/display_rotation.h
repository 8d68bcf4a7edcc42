// The display orientation (0..3, quarter turns) the touchscreens are told: from the NVIDIA display
// library when it is installed, else from the primary display's raw settings (with 1 and 3
// swapped when the OEM display library is installed).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/core/win32_types.h"

namespace touchhelper {

// The information record of NvGetDisplayInfo: its size and request flags first, the rotation in
// degrees at byte 1724.
struct NvDisplayInfo {
    std::uint32_t size;
    std::uint32_t flags;
    std::uint8_t before[1716];
    std::uint32_t rotationDegrees;
    std::uint8_t after[588];
};
static_assert(sizeof(NvDisplayInfo) == 2316);
static_assert(offsetof(NvDisplayInfo, rotationDegrees) == 1724);

inline constexpr std::uint32_t kNvDisplayInfoRequest = 0x2000000;
using NvGetDisplayInfoProc = platform::win32::BOOL (*)(const char* displayName,
                                                       NvDisplayInfo* info);

// Both vendor libraries are looked for in the system folder only: a file of that name elsewhere
// (the current folder above all) is never loaded.
std::uint32_t GetDisplayRotation();

}  // namespace touchhelper
