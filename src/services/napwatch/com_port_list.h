// The machine's COM ports as device setup lists them: present devices of the Ports class whose
// friendly name holds, between its first "(" and the next ")", a text with "COM" in it ("COM3").
// A printer port ("(LPT1)") or a port without such a part is not listed.
#pragma once

#include <array>

#include "platform/core/win32_base.h"

namespace napwatch {

using namespace platform::win32;

inline constexpr int kComPortRoom = 128;
inline constexpr std::size_t kComPortNameChars = 9;

using ComPortName = std::array<char, kComPortNameChars + 1>;  // terminated
using ComPortNames = std::array<ComPortName, kComPortRoom>;
// Each listed port's index in the Ports class enumeration.
using ComPortIndexes = std::array<DWORD, kComPortRoom>;

// Fills the lists in enumeration order, the names in upper case and cut to 9 characters; the
// count and the result are the entries listed. Ports past the room of 128 are not listed.
int ListComPorts(ComPortNames& names, ComPortIndexes& indexes, int& count);

}  // namespace napwatch
