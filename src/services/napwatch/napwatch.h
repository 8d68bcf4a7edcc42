// Napwatch: the service that disables the serial touchscreens before the computer sleeps and
// enables them again after it wakes, so that their driver closes and reopens its COM ports around
// sleep. It listens for power broadcasts on a hidden window.
#pragma once

#include "platform/core/win32_base.h"
#include "platform/services/win32_services.h"
#include "platform/window/window_types.h"

namespace napwatch {

using namespace platform::win32;

inline constexpr char kServiceName[] = "Napwatch";
inline constexpr char kImageName[] = "Napwatch.exe";

int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show);
void ServiceMain(DWORD argc, LPWSTR* argv);
void ServiceCtrlHandler(DWORD control);
LRESULT PowerWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Disables (0) every present serial touchscreen that is enabled, or enables (non-zero) those this
// service disabled; one the user disabled stays as it is.
void SetAllSerialDevicesState(BOOL enable);

}  // namespace napwatch
