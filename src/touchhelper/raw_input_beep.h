// One raw input, as WM_INPUT delivers it: which touchscreen sent it, whether its settings ask for
// a beep, and the beep.
#pragma once

#include "platform/window/window_types.h"
#include "touchhelper/helper_state.h"

namespace touchhelper {

// The largest raw input record read; a larger one is ignored.
inline constexpr std::size_t kMaxRawInputBytes = 512;

void OnRawInput(HelperState& state, platform::win32::LPARAM rawInput);

}  // namespace touchhelper
