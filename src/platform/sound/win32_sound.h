// Sound as programs call it: the PC speaker beep and sound files. Both act on the calling thread's
// machine and go into its sound log.
#pragma once

#include "platform/core/win32_types.h"

namespace platform::win32 {

// Sounds the speaker and returns when the sound ends (the caller waits on the machine's clock).
// A frequency outside 37..32767 Hz is refused with ERROR_INVALID_PARAMETER and makes no sound.
BOOL Beep(DWORD frequency, DWORD durationMs);

inline constexpr DWORD SND_SYNC = 0x00000000;
inline constexpr DWORD SND_ASYNC = 0x00000001;
inline constexpr DWORD SND_NODEFAULT = 0x00000002;
inline constexpr DWORD SND_FILENAME = 0x00020000;

// SND_FILENAME: the sound is a wave file, a relative name found from the process's current
// folder. A file that is missing or not a wave file makes no sound and gives FALSE. Without
// SND_ASYNC the caller waits for the end. A null sound stops nothing and gives TRUE (nothing
// plays on after its start in this machine). Sounds other than files are not offered.
BOOL PlaySoundA(LPCSTR sound, HMODULE module, DWORD flags);

}  // namespace platform::win32
