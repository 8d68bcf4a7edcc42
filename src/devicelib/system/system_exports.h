// Exports of the device access library that do not talk to a touchscreen: Windows version tests,
// the default language, the multi-display table, the CPU share of a process, and the two-finger
// gesture calculator.
#pragma once

#include <cstdint>

#include "devicelib/export.h"
#include "devicelib/system/gesture.h"

// 1 when the system is at least that version, comparing (major, minor); 0 when the version
// cannot be read.
YOLLIB_API std::int32_t IsWin10OrLater();
YOLLIB_API std::int32_t IsWin81OrLater();
YOLLIB_API std::int32_t IsWin7OrLater();
YOLLIB_API std::int32_t IsWinXPOrLater();
YOLLIB_API std::int32_t IsWin2000OrLater();

// The system default language id.
YOLLIB_API std::uint16_t Yol_GetDLI();

// Rewrites HKLM software\TouchScreen\MultiDisplay (ScreenX%d, ScreenY%d, ResolutionX%d,
// ResolutionY%d per display); 1 when more than one display was written.
YOLLIB_API std::int32_t Yol_RefreshDisplayBounds();

// Percent of all CPU time that the process used since the previous call for it from this
// process; 0.0 on the first call and whenever no time has passed or the list cannot be read.
YOLLIB_API double GetProessCPU(std::uint32_t processId);

// Clears both fingers of a gesture context; nothing for a null pointer.
YOLLIB_API void Yol_Gesture_InitContext(yol::GestureInput* context);
// Computes the gesture from the current input against the context, then stores the input in the
// context; nothing unless all three pointers are given.
YOLLIB_API void Yol_Gesture_Process(const yol::GestureInput* current, yol::GestureResult* result,
                                    yol::GestureInput* context);
