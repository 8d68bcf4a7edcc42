// Sounds one beep as the settings ask: the PC speaker (BeepType 0) or the sound file "beep.wav"
// from the current folder.
#pragma once

#include "yol/driver_config.h"

namespace touchhelper {

// The speaker beep holds the helper's only thread; a longer one than this is cut short.
inline constexpr std::uint32_t kLongestBeepMs = 1000;

void PlayBeep(const yol::DriverConfig& settings);

}  // namespace touchhelper
